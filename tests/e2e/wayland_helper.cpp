// What the Wayland end-to-end tests need besides the program itself.
//   wayland_helper replica TEXT      the window showing TEXT as its password,
//                                    to hold its pixels against the program's
//   wayland_helper accessible-copy   the window, whose Generate and then Copy
//                                    are pressed by their accessibility
//                                    actions alone, once it is on screen with
//                                    no input event, and again after its first
//                                    key event; "Copy pressed" on its output
//                                    after each
//   wayland_helper accessible-copy-after-key
//                                    the same after the first key event alone
//   wayland_helper same-pixels A.png B.png X Y W H
//                                    exit 0 when both pictures have the same
//                                    pixels in that rectangle
#include "application_setup.h"
#include "character_classes.h"
#include "form1.h"
#include "random_source.h"
#include "sodium_random_source.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace {

// Draws the pool positions of a given text's characters, so that Generate
// with every class ticked shows exactly that text.
class ReplaySource final : public quorvel::RandomSource {
public:
    explicit ReplaySource(std::string text) : text_(std::move(text)) {}
    std::uint32_t uniformBelow(std::uint32_t) override {
        return static_cast<std::uint32_t>(pool_.find(text_.at(next_++)));
    }

private:
    std::string text_;
    std::string pool_ = quorvel::characterPool({true, true, true, true});
    std::size_t next_ = 0;
};

void pressByAccessibility(QWidget* button) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// Generate, then Copy once Generate has run (a press is animated), then
// "Copy pressed" once the window has handled Copy.
void pressGenerateThenCopy(QWidget& window) {
    auto* generate = window.findChild<QPushButton*>(QStringLiteral("Command1"));
    auto* copy = window.findChild<QPushButton*>(QStringLiteral("Command2"));
    QObject::connect(
        generate, &QPushButton::clicked, copy, [copy] { pressByAccessibility(copy); },
        Qt::SingleShotConnection);
    QObject::connect(
        copy, &QPushButton::clicked, copy,
        [] {
            std::puts("Copy pressed");
            std::fflush(stdout);
        },
        Qt::SingleShotConnection);
    pressByAccessibility(generate);
}

// The action once the compositor shows the window: pressed earlier, Copy
// would fail for want of a surface rather than of an input event.
void whenExposed(QWidget& window, std::function<void()> action) {
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, action = std::move(action)] {
        if (window.windowHandle() && window.windowHandle()->isExposed()) {
            poll->stop();
            action();
        }
    });
    poll->start(50);
}

// Runs its action once, after the first key event the application gets: on
// a loaded machine the key may come later than any fixed delay.
class AfterFirstKey final : public QObject {
public:
    explicit AfterFirstKey(std::function<void()> action) : action_(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (action_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
            QTimer::singleShot(0, this, std::exchange(action_, nullptr));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> action_;
};

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 8 && std::strcmp(argv[1], "same-pixels") == 0) {
        const QRect area(std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                         std::atoi(argv[7]));
        const QImage a = QImage(QString::fromLocal8Bit(argv[2])).copy(area);
        const QImage b = QImage(QString::fromLocal8Bit(argv[3])).copy(area);
        return !a.isNull() && a.convertToFormat(QImage::Format_RGB32) ==
                                  b.convertToFormat(QImage::Format_RGB32)
                   ? 0
                   : 1;
    }
    QApplication application(argc, argv);
    quorvel::setUpApplication(application);
    if (argc == 3 && std::strcmp(argv[1], "replica") == 0) {
        ReplaySource random(argv[2]);
        quorvel::Form1 window(random);
        window.findChild<QLineEdit*>(QStringLiteral("Text1"))
            ->setText(QString::number(std::strlen(argv[2])));
        window.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        quorvel::showCentred(window);
        return QApplication::exec();
    }
    if (argc == 2 && std::strcmp(argv[1], "accessible-copy") == 0) {
        auto random = quorvel::SodiumRandomSource::open();
        quorvel::Form1 window(*random);
        AfterFirstKey afterKey([&window] { pressGenerateThenCopy(window); });
        application.installEventFilter(&afterKey);
        quorvel::showCentred(window);
        whenExposed(window, [&window] { pressGenerateThenCopy(window); });
        return QApplication::exec();
    }
    if (argc == 2 && std::strcmp(argv[1], "accessible-copy-after-key") == 0) {
        auto random = quorvel::SodiumRandomSource::open();
        quorvel::Form1 window(*random);
        AfterFirstKey afterKey([&window] { pressGenerateThenCopy(window); });
        application.installEventFilter(&afterKey);
        quorvel::showCentred(window);
        return QApplication::exec();
    }
    std::fputs("usage: wayland_helper replica TEXT | accessible-copy | accessible-copy-after-key | "
               "same-pixels A.png B.png X Y W H\n",
               stderr);
    return 2;
}
