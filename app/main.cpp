#include "application_setup.h"
#include "confinement.h"
#include "form1.h"
#include "process_hardening.h"
#include "sodium_random_source.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    // What the system refused is said once; the program runs without it.
    auto gaps = quorvel::hardenProcess();
    for (auto& gap : quorvel::confineProcess()) {
        gaps.push_back(std::move(gap));
    }
    for (const auto& gap : gaps) {
        std::fprintf(stderr, "quorvel: %s\n", gap.c_str());
    }
    auto random = quorvel::SodiumRandomSource::open();
    if (!random) {
        // Never fall back to a weaker generator.
        std::fputs("quorvel: the system's cryptographic random generator cannot be used\n", stderr);
        return EXIT_FAILURE;
    }
    QApplication application(argc, argv);
    quorvel::setUpApplication(application);
    quorvel::Form1 window(*random);
    quorvel::showCentred(window);
    return QApplication::exec();
}
