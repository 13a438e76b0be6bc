// The window driven as a user drives it, on Qt's offscreen platform.
#include "application_setup.h"
#include "character_classes.h"
#include "cycling_random_source.h"
#include "form1.h"
#include "timeouts.h"
#include "window_controls.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

using quorvel::Form1;

namespace {

// Qt's own default, stretched where the tests run slower.
const int waitLimit = quorvel::test::scaledTimeout(5000);

// The smallest rectangle holding every pixel that isInk(x, y) picks.
template <typename IsInk> QRect inkBounds(const QImage& image, IsInk isInk) {
    // Starts as a null rectangle, and uniting with a null rectangle leaves the other side
    // unchanged, so pixels without ink add nothing. Ink at (3,4) and (5,9) gives QRect(3, 4, 3,
    // 6). An image without ink gives back the null rectangle.
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ink |= isInk(x, y) ? QRect(x, y, 1, 1) : QRect();
        }
    }
    return ink;
}

// The first family of those a font asks for that this desktop has: the face
// it must get, rather than whatever the system's font mapper falls back to.
QString firstInstalledFamily(const QFont& font) {
    // The names are compared exactly and in the order the font lists them, so an earlier installed
    // family wins over a later one. An empty result means that none is installed;
    // captionsTooltipsAndFonts checks for that before it compares names.
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : font.families()) {
        if (installed.contains(family)) {
            return family;
        }
    }
    return {};
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
// What the window asked screen readers to announce, with the control it
// named and how politely.
struct Announcement {
    // Kept only to compare its address with the label's; nothing here owns it.
    QObject* object;
    QString message;
    QAccessible::AnnouncementPoliteness politeness;
};
// An accessibility update handler is a plain function pointer with no room for a context, so what
// it records has to live at namespace scope. generateIsAnnounced empties the list before each use.
QList<Announcement> announcements;

// The handler sees every accessibility update while it is installed, focus and value changes
// included, so the type is checked before the cast. The fields are copied out because the event
// belongs to whoever sent it and need not outlive this call.
void recordAnnouncement(QAccessibleEvent* event) {
    if (event->type() == QAccessible::Announcement) {
        const auto* announcement = static_cast<QAccessibleAnnouncementEvent*>(event);
        announcements.append(
            {announcement->object(), announcement->message(), announcement->politeness()});
    }
}
#endif

} // namespace

// Qt Test calls init() before and cleanup() after each test function, and for a data-driven
// function around each of its rows. Every case therefore starts from a new window and a random
// source back at 0, and no case may count on what another left behind. The clipboard belongs to
// the application, not the window, so the cases that read it set it first.
class Form1Test : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void geometry_data();
    void geometry();
    void windowKeepsItsSize();
    void captionsTooltipsAndFonts();
    void startUpState();
    void tabOrder_data();
    void tabOrder();
    void generateAndCopyStates_data();
    void generateAndCopyStates();
    void editingChangesNothingUntilGenerate();
    void typing25AndClickingGenerate();
    void generatePressedWhileFieldHasFocus();
    void keyOnFocusedControl_data();
    void keyOnFocusedControl();
    void heldKeyPressesOnce_data();
    void heldKeyPressesOnce();
    void lengthRuleRunsOnlyWhenFocusMovesToAControl_data();
    void lengthRuleRunsOnlyWhenFocusMovesToAControl();
    void pastedTextThenTab_data();
    void pastedTextThenTab();
    void copyReplacesClipboardWithSecretText();
    void everyPasswordFitsTheLabel();
    void scaleInEffect();
    void lookAlikeCharactersDiffer();
    void captionsFitTheirControls();
    void accessibleNamesAndDescriptions();
    void generateIsAnnounced_data();
    void generateIsAnnounced();

private:
    // Looks the control up again at each call, in the window of the current case: usable only
    // between init() and cleanup().
    template <typename T = QWidget> T* control(const char* name) const {
        return findControl<T>(*window_, name);
    }
    void typeLength(const QString& text);
    // A real click also moves the keyboard focus to Command1. If the length field had the focus,
    // it is left on the way, so its rule has run by the time the password is drawn.
    void clickGenerate() { QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton); }
    QString password() const { return control<QLabel>("Label1")->text(); }
    bool copyEnabled() const { return control<QPushButton>("Command2")->isEnabled(); }

    // Declared before window_, which is built on a reference to it: members are destroyed in
    // reverse order, so the window still goes first if cleanup() has not run.
    std::unique_ptr<CyclingRandomSource> random_;
    std::unique_ptr<Form1> window_;
};

// The new source makes the first password of each case predictable: with all boxes ticked and
// length 10, draws 0 to 9 give "ABCDEFGHIJ".
void Form1Test::init() {
    random_ = std::make_unique<CyclingRandomSource>();
    window_ = std::make_unique<Form1>(*random_);
    quorvel::showCentred(*window_);
    // Focus checks and key presses depend on the window being active, and activation arrives
    // through the event loop, so the case does not begin until it has happened.
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get(), waitLimit));
}

// Runs after a failed case too, which is where the run is cut short.
void Form1Test::cleanup() {
    // Stop at the first failed case: one fault shows once, not again in
    // every case that passes through it.
    if (QTest::currentTestFailed()) {
        std::fputs("Stopped at the first failure.\n", stdout);
        // _Exit() does not flush stdio buffers, so the line above could be lost without this.
        std::fflush(stdout);
        // Ends the process without destructors or exit handlers; the failure status is what tells
        // the caller that the run did not pass.
        std::_Exit(EXIT_FAILURE);
    }
    // The reverse of init(): the window holds on to nothing that has already been destroyed.
    window_.reset();
    random_.reset();
}

// Replaces the field's text and leaves the focus in it, so the length rule has not run when this
// returns. With an empty text no key is sent: the old text stays, selected, and the next input
// replaces it. pastedTextThenTab relies on that.
void Form1Test::typeLength(const QString& text) {
    auto* field = control<QLineEdit>("Text1");
    QTest::mouseClick(field, Qt::LeftButton);
    QVERIFY(field->hasFocus());
    field->selectAll();
    QTest::keyClicks(field, text);
}

// Each row is named after the control and its place in twips, so a failure shows the source
// figures beside the pixels.
void Form1Test::geometry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("pixels");
    // Twips from the window's drawing, divided by 15 and rounded to the nearest pixel.
    QTest::newRow("Frame1 120,120 3492x732") << "Frame1"
                                             << "Form1" << QRect(8, 8, 233, 49);
    // Positions count from the container, not from the window. Here 240 / 15 = 16 for x and y,
    // 3012 / 15 = 200.8 becomes 201 and 372 / 15 = 24.8 becomes 25.
    QTest::newRow("Label1 240,240 3012x372") << "Label1"
                                             << "Frame1" << QRect(16, 16, 201, 25);
    QTest::newRow("Frame2 120,960 1452x1212") << "Frame2"
                                              << "Form1" << QRect(8, 64, 97, 81);
    QTest::newRow("Check1 120,240 1212x192") << "Check1"
                                             << "Frame2" << QRect(8, 16, 81, 13);
    QTest::newRow("Check2 120,480 1212x192") << "Check2"
                                             << "Frame2" << QRect(8, 32, 81, 13);
    QTest::newRow("Check3 120,720 1212x192") << "Check3"
                                             << "Frame2" << QRect(8, 48, 81, 13);
    QTest::newRow("Check4 120,960 1212x192") << "Check4"
                                             << "Frame2" << QRect(8, 64, 81, 13);
    QTest::newRow("Frame3 1680,960 732x612") << "Frame3"
                                             << "Form1" << QRect(112, 64, 49, 41);
    // Rounding goes both ways in this row: 492 / 15 = 32.8 becomes 33, while 288 / 15 = 19.2
    // becomes 19.
    QTest::newRow("Text1 120,240 492x288") << "Text1"
                                           << "Frame3" << QRect(8, 16, 33, 19);
    QTest::newRow("Command1 2520,1080 1092x492") << "Command1"
                                                 << "Form1" << QRect(168, 72, 73, 33);
    QTest::newRow("Command2 2520,1680 1092x492") << "Command2"
                                                 << "Form1" << QRect(168, 112, 73, 33);
}

void Form1Test::geometry() {
    QFETCH(QString, name);
    QFETCH(QString, container);
    QFETCH(QRect, pixels);
    QWidget* widget = control(name.toLatin1().constData());
    // geometry() is relative to the parent, so the expected rectangle means something only once
    // the parent is known to be the right one.
    QCOMPARE(widget->parentWidget()->objectName(), container);
    QCOMPARE(widget->geometry(), pixels);
    QVERIFY(widget->isVisible());
}

void Form1Test::windowKeepsItsSize() {
    QCOMPARE(window_->size(), QSize(250, 152));
    // Equal minimum and maximum sizes are what stop the user from resizing the window.
    QCOMPARE(window_->minimumSize(), QSize(250, 152));
    QCOMPARE(window_->maximumSize(), QSize(250, 152));
    QVERIFY(!(window_->windowFlags() & Qt::WindowMaximizeButtonHint));
    // Right edges of Frame1 and both buttons, bottom edges of Frame2 and Copy.
    QCOMPARE(control("Frame1")->geometry().right(), control("Command1")->geometry().right());
    // QRect::right() is x + width - 1: 8 + 233 - 1 = 240 for Frame1 and 168 + 73 - 1 = 240 for the
    // buttons. Rounding each control on its own must not break this alignment.
    QCOMPARE(control("Frame1")->geometry().right(), control("Command2")->geometry().right());
    // Likewise 64 + 81 - 1 = 144 and 112 + 33 - 1 = 144.
    QCOMPARE(control("Frame2")->geometry().bottom(), control("Command2")->geometry().bottom());
}

void Form1Test::captionsTooltipsAndFonts() {
    QCOMPARE(window_->windowTitle(), QStringLiteral("Quorvel"));
    QCOMPARE(control<QGroupBox>("Frame1")->title(), QStringLiteral("Password"));
    QCOMPARE(control<QGroupBox>("Frame2")->title(), QStringLiteral("Include"));
    QCOMPARE(control<QGroupBox>("Frame3")->title(), QStringLiteral("Length"));
    QCOMPARE(control<QCheckBox>("Check1")->text(), QStringLiteral("UpperCase"));
    QCOMPARE(control<QCheckBox>("Check2")->text(), QStringLiteral("LowerCase"));
    QCOMPARE(control<QCheckBox>("Check3")->text(), QStringLiteral("Numeric"));
    QCOMPARE(control<QCheckBox>("Check4")->text(), QStringLiteral("Extra Chars"));
    QCOMPARE(control<QPushButton>("Command1")->text(), QStringLiteral("Generate"));
    QCOMPARE(control<QPushButton>("Command2")->text(), QStringLiteral("Copy"));
    QCOMPARE(control("Command1")->toolTip(), QStringLiteral("Generate Password"));
    QCOMPARE(control("Command2")->toolTip(), QStringLiteral("Copy to Clipboard"));
    // A default button would take Enter from the other controls; keyOnFocusedControl shows the
    // effect of having none.
    QVERIFY(!control<QPushButton>("Command1")->isDefault());
    QVERIFY(!control<QPushButton>("Command2")->isDefault());
#if defined(Q_OS_WIN)
    QCOMPARE(QApplication::style()->name(), QStringLiteral("windowsvista"));
#else
    QCOMPARE(QApplication::style()->name(), QStringLiteral("windows"));
#endif

    // QFontInfo describes the face the system really matched, where QFont only repeats what was
    // asked for. The checks need both: the request from the font, the outcome from the info.
    const QFontInfo windowFont(window_->font());
    // Checked on its own so that a desktop with none of the requested families is told apart from
    // one where the wrong family was picked.
    QVERIFY(!firstInstalledFamily(window_->font()).isEmpty());
    QCOMPARE(windowFont.family(), firstInstalledFamily(window_->font()));
    QCOMPARE(windowFont.pointSize(), 8);
    for (const char* name :
         {"Frame1", "Frame2", "Frame3", "Check1", "Check4", "Text1", "Command1", "Command2"}) {
        // These controls must carry the window's own font; Label1 is left out because it has a
        // larger, fixed-pitch one, checked below.
        QCOMPARE(control(name)->font(), window_->font());
    }
    const QFontInfo passwordFont(control("Label1")->font());
    QVERIFY(!firstInstalledFamily(control("Label1")->font()).isEmpty());
    QCOMPARE(passwordFont.family(), firstInstalledFamily(control("Label1")->font()));
    QCOMPARE(passwordFont.pointSize(), 12);
    QCOMPARE(passwordFont.weight(), int(QFont::Normal));
    QVERIFY(passwordFont.fixedPitch());
    QVERIFY(!passwordFont.italic());
    // alignment() also holds vertical flags, which the mask removes: only the horizontal part is
    // under test.
    QCOMPARE(control<QLabel>("Label1")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // Installed fonts differ between desktops, so the log records which faces the results of this
    // run were obtained with.
    qInfo("faces: %s %d pt for the window, %s %d pt for the password",
          qPrintable(windowFont.family()), windowFont.pointSize(),
          qPrintable(passwordFont.family()), passwordFont.pointSize());
}

// The other cases build on this state: all classes ticked, length 10, no password yet and the
// focus on Check1.
void Form1Test::startUpState() {
    for (const char* name : {"Check1", "Check2", "Check3", "Check4"}) {
        QCOMPARE(control<QCheckBox>(name)->checkState(), Qt::Checked);
    }
    QCOMPARE(control<QLineEdit>("Text1")->text(), QStringLiteral("10"));
    QVERIFY(password().isEmpty());
    QVERIFY(control("Command1")->isEnabled());
    QVERIFY(!copyEnabled());
    QCOMPARE(QApplication::focusWidget(), control("Check1"));
    // Without a focus policy these are neither Tab stops nor take the focus when clicked, which
    // would otherwise trigger the length rule.
    for (const char* name : {"Frame1", "Frame2", "Frame3", "Label1"}) {
        QCOMPARE(control(name)->focusPolicy(), Qt::NoFocus);
    }
}

// Each list holds the stops reached by pressing Tab from Check1, which is why it starts with
// Check2 and ends with Check1, once the chain has wrapped.
void Form1Test::tabOrder_data() {
    QTest::addColumn<bool>("passwordShown");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("copy disabled, passed over")
        << false << QStringList{"Check2", "Check3", "Text1", "Command1", "Check4", "Check1"};
    QTest::newRow("copy enabled") << true << QStringList{"Check2",   "Check3", "Text1", "Command1",
                                                         "Command2", "Check4", "Check1"};
}

void Form1Test::tabOrder() {
    QFETCH(bool, passwordShown);
    QFETCH(QStringList, order);
    // The click on Generate enables Copy but leaves the focus on Command1, so it is put back on
    // Check1, where both lists begin.
    if (passwordShown) {
        clickGenerate();
        control("Check1")->setFocus(Qt::OtherFocusReason);
    }
    QCOMPARE(copyEnabled(), passwordShown);
    for (const QString& next : order) {
        // Each key goes to whichever control has the focus at that moment, so a wrong stop shows
        // at the first step that goes astray.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), next);
    }
    // And back again with Shift+Tab.
    for (auto it = order.rbegin() + 1; it != order.rend(); ++it) {
        // The focus already stands on the last name in the list, so the way back starts at the one
        // before it. With Copy disabled it expects Check4, Command1, Text1, Check3 and Check2.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), *it);
    }
}

// The four flags stand for Check1 to Check4 in that order.
void Form1Test::generateAndCopyStates_data() {
    QTest::addColumn<QList<bool>>("boxes");
    QTest::addColumn<QString>("expected");
    // The cycling source has handed out draws 0..9 for the first password, so
    // the second is draws 10..19 taken modulo the pool's size.
    QTest::newRow("all classes") << QList<bool>{true, true, true, true} << "KLMNOPQRST";
    // A pool of ten characters: draws 10 to 19 modulo 10 are 0 to 9 again, so the run starts at
    // "0". In the larger pools of the other rows the same draws stay 10 to 19 and land on the
    // eleventh to twentieth characters.
    QTest::newRow("digits only") << QList<bool>{false, false, true, false} << "0123456789";
    QTest::newRow("capitals and extras") << QList<bool>{true, false, false, true} << "KLMNOPQRST";
    QTest::newRow("small letters and digits")
        << QList<bool>{false, true, true, false} << "klmnopqrst";
    // With nothing to draw from, Generate must empty the label and disable Copy rather than leave
    // the old password standing.
    QTest::newRow("no class clears a shown password")
        << QList<bool>{false, false, false, false} << "";
}

void Form1Test::generateAndCopyStates() {
    QFETCH(QList<bool>, boxes);
    QFETCH(QString, expected);

    // The first password is always drawn with the start-up settings, so each row changes its boxes
    // while a password is on show.
    clickGenerate();
    QCOMPARE(password(), QStringLiteral("ABCDEFGHIJ"));
    QVERIFY(copyEnabled());
    const char* boxNames[] = {"Check1", "Check2", "Check3", "Check4"};
    for (int i = 0; i < 4; ++i) {
        auto* box = control<QCheckBox>(boxNames[i]);
        // A click toggles, so only boxes that differ from the wanted state are clicked.
        if (box->isChecked() != boxes[i]) {
            QTest::mouseClick(box, Qt::LeftButton);
        }
        QCOMPARE(box->isChecked(), boxes[i]);
    }
    // Ticking and clearing boxes shows nothing new.
    QCOMPARE(password(), QStringLiteral("ABCDEFGHIJ"));

    clickGenerate();
    QCOMPARE(password(), expected);
    // Copy is enabled exactly when there is a password to copy.
    QCOMPARE(copyEnabled(), !expected.isEmpty());
    QVERIFY(control("Command1")->isEnabled());

    // Copy changes neither the label nor the buttons.
    if (copyEnabled()) {
        // In the row without classes Copy is disabled, and the checks after this simply confirm
        // that nothing has moved.
        QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    }
    QCOMPARE(password(), expected);
    QCOMPARE(copyEnabled(), !expected.isEmpty());
    QVERIFY(control("Command1")->isEnabled());
}

// Both kinds of edit are tried, the length and a box; the click on Check3 also takes the focus
// from the field, so running the length rule must not draw a password either.
void Form1Test::editingChangesNothingUntilGenerate() {
    clickGenerate();
    const QString shown = password();
    typeLength(QStringLiteral("5"));
    QTest::mouseClick(control<QCheckBox>("Check3"), Qt::LeftButton);
    QCOMPARE(password(), shown);
    QVERIFY(copyEnabled());
    clickGenerate();
    // Only the size is compared: 5 shows that the edited length has now taken effect.
    QCOMPARE(password().size(), 5);
}

void Form1Test::typing25AndClickingGenerate() {
    typeLength(QStringLiteral("25"));
    // Still as typed, because the focus has not left the field yet.
    QCOMPARE(control<QLineEdit>("Text1")->text(), QStringLiteral("25"));
    clickGenerate();
    // 25 is above the maximum, so the field is rewritten to 18 and the password has 18 characters,
    // draws 0 to 17, "A" to "R". Field and password must agree.
    QCOMPARE(control<QLineEdit>("Text1")->text(), QStringLiteral("18"));
    QCOMPARE(password(), QStringLiteral("ABCDEFGHIJKLMNOPQR"));
    QVERIFY(copyEnabled());
}

void Form1Test::generatePressedWhileFieldHasFocus() {
    typeLength(QStringLiteral("99"));
    // A press that moves no focus, as an accessibility action does.
    control<QPushButton>("Command1")->click();
    // click() leaves the focus in the field, so no focus change can have applied the rule:
    // pressing Generate has to apply it by itself, and to the visible text as well as to the
    // password.
    QCOMPARE(control<QLineEdit>("Text1")->text(), QStringLiteral("18"));
    QCOMPARE(password().size(), 18);
}

// The label and clipboard columns say what must be found after one key press. A clipboard still
// reading "before" means that Copy was not pressed.
void Form1Test::keyOnFocusedControl_data() {
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("clipboard");
    // Copy rows press Copy after a click on Generate has shown "ABCDEFGHIJ".
    const QString first = QStringLiteral("ABCDEFGHIJ");
    const QString before = QStringLiteral("before");
    QTest::newRow("Space on Generate")
        << "Command1" << int(Qt::Key_Space) << false << first << before;
    QTest::newRow("Return on Generate")
        << "Command1" << int(Qt::Key_Return) << false << first << before;
    QTest::newRow("keypad Enter on Generate")
        << "Command1" << int(Qt::Key_Enter) << true << first << before;
    // The label stays as it was and the clipboard takes its text, so both columns hold the first
    // password.
    QTest::newRow("Space on Copy") << "Command2" << int(Qt::Key_Space) << false << first << first;
    QTest::newRow("Return on Copy") << "Command2" << int(Qt::Key_Return) << false << first << first;
    QTest::newRow("keypad Enter on Copy")
        << "Command2" << int(Qt::Key_Enter) << true << first << first;
    // No default button: Enter elsewhere presses nothing.
    QTest::newRow("Return in the length field")
        << "Text1" << int(Qt::Key_Return) << false << "" << before;
    QTest::newRow("keypad Enter in the length field")
        << "Text1" << int(Qt::Key_Enter) << true << "" << before;
    // Return must neither press Generate nor change the tick.
    QTest::newRow("Return on a check box")
        << "Check1" << int(Qt::Key_Return) << false << "" << before;
}

void Form1Test::keyOnFocusedControl() {
    QFETCH(QString, focused);
    QFETCH(int, key);
    QFETCH(bool, keypad);
    QFETCH(QString, label);
    QFETCH(QString, clipboard);
    // A known text, so that an untouched clipboard can be recognised.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Copy is disabled until a password is shown, and a disabled button cannot take the focus or
    // be pressed by a key.
    if (focused == "Command2") {
        clickGenerate();
    }
    if (focused == "Text1") {
        // 25 is a value the length rule would change to 18, so finding it unchanged below proves
        // that Enter did not run the rule.
        typeLength(QStringLiteral("25"));
    }
    QWidget* target = control(focused.toLatin1().constData());
    target->setFocus(Qt::TabFocusReason);
    // The keypad's Enter is a key of its own, Key_Enter, and a real keyboard sends it with the
    // keypad modifier.
    QTest::keyClick(target, Qt::Key(key), keypad ? Qt::KeypadModifier : Qt::NoModifier);

    QCOMPARE(password(), label);
    QCOMPARE(copyEnabled(), !label.isEmpty());
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    // Pressing a button by key must not carry the focus elsewhere.
    QCOMPARE(QApplication::focusWidget(), target);
    // The field keeps what was typed until the focus leaves it, and the box its tick.
    QCOMPARE(control<QLineEdit>("Text1")->text(), focused == "Text1" ? "25" : "10");
    QVERIFY(control<QCheckBox>("Check1")->isChecked());
    QVERIFY(!control<QPushButton>("Command1")->isDefault());
    QVERIFY(!control<QPushButton>("Command2")->isDefault());
}

void Form1Test::heldKeyPressesOnce_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Return") << int(Qt::Key_Return);
}

// The events are built by hand because QTest's key clicks offer no way to mark a press as an
// auto-repeat. The sequence is what a held key produces: one true press, three repeats and a
// single release.
void Form1Test::heldKeyPressesOnce() {
    QFETCH(int, key);
    auto* generate = control<QPushButton>("Command1");
    generate->setFocus(Qt::TabFocusReason);
    // The text a keyboard delivers with each of these keys.
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
    for (const bool repeated : {false, true, true, true}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text, repeated);
        QApplication::sendEvent(generate, &press);
    }
    // A Qt button pressed with Space acts on release, so the password can be judged only after
    // this event, whichever key is held.
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(generate, &release);
    // One password drawn: the next would have been "KLMNOPQRST".
    QCOMPARE(password(), QStringLiteral("ABCDEFGHIJ"));
}

// Each row leaves "3.5abc" in the field by a different route. "4" means that the rule ran and
// replaced the text; the unchanged text means that it did not.
void Form1Test::lengthRuleRunsOnlyWhenFocusMovesToAControl_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Tab") << "tab"
                         << "4";
    QTest::newRow("Shift+Tab") << "backtab"
                               << "4";
    QTest::newRow("click on a box") << "click box"
                                    << "4";
    QTest::newRow("click on Generate") << "click generate"
                                       << "4";
    // The focus widget of the window stays the same when another window becomes active, so the
    // user's unfinished text must survive.
    QTest::newRow("window deactivated") << "deactivate"
                                        << "3.5abc";
    QTest::newRow("context menu opened") << "context menu"
                                         << "3.5abc";
    // A Wayland compositor takes the keyboard focus away and back when a new
    // keyboard or layout appears, and a Tab can land in between: the field is
    // still left for Generate, so the rule runs.
    QTest::newRow("Tab while the window is inactive") << "tab while inactive"
                                                      << "4";
}

// Every branch ends at the same comparison at the bottom; the branches for another window and for
// the menu also check in the middle, while the interruption lasts.
void Form1Test::lengthRuleRunsOnlyWhenFocusMovesToAControl() {
    QFETCH(QString, how);
    QFETCH(QString, expected);
    auto* field = control<QLineEdit>("Text1");
    typeLength(QStringLiteral("3.5abc"));

    if (how == "tab") {
        QTest::keyClick(field, Qt::Key_Tab);
    } else if (how == "backtab") {
        QTest::keyClick(field, Qt::Key_Backtab, Qt::ShiftModifier);
    } else if (how == "click box") {
        QTest::mouseClick(control("Check4"), Qt::LeftButton);
    } else if (how == "click generate") {
        clickGenerate();
    } else if (how == "deactivate" || how == "tab while inactive") {
        // A second top-level window takes the activation away. It lives only as long as this
        // branch, so it is still open when the first window is activated again.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other, waitLimit));
        if (how == "deactivate") {
            QCOMPARE(field->text(), expected);
        } else {
            // Sent straight to the field, since the application's focus is now in the other
            // window. It moves this window's own focus on to Command1.
            QTest::keyClick(field, Qt::Key_Tab);
        }
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get(), waitLimit));
        // On return the window restores its own focus widget: the field if nothing moved it,
        // Command1 if the Tab did.
        QCOMPARE(QApplication::focusWidget(), how == "deactivate" ? field : control("Command1"));
    } else if (how == "context menu") {
        const QPoint inside = field->rect().center();
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, inside, field->mapToGlobal(inside));
        QApplication::sendEvent(field, &menuEvent);
        // qWaitFor rather than QTRY_VERIFY, whose Qt 6.8 expansion narrows a
        // 64-bit count to int and so warns under -Wconversion.
        QVERIFY(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; },
                                waitLimit));
        // Checked while the menu is open, then once more after it has closed: neither losing the
        // focus to the popup nor regaining it may run the rule.
        QCOMPARE(field->text(), expected);
        QApplication::activePopupWidget()->close();
        QVERIFY(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; },
                                waitLimit));
    }
    QCOMPARE(field->text(), expected);
}

// Text that typing would hardly produce. The rule must bring each one to a length from 4 to 18,
// whatever its size or script.
void Form1Test::pastedTextThenTab_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("expected");
    // 1 << 20 is 1,048,576 characters. As digits they form a number far above the maximum, hence
    // 18; as letters they hold no number, hence 4.
    QTest::newRow("a megabyte of digits") << QString(1 << 20, QChar('7')) << "18";
    QTest::newRow("a megabyte of letters") << QString(1 << 20, QChar('x')) << "4";
    QTest::newRow("arabic-indic digits") << QStringLiteral("\u0661\u0662") << "4";
    // The mark stands before the digits and keeps them from being read, so the minimum results. In
    // the next row the foreign character comes after them and 12 is kept: what counts is how the
    // text begins.
    QTest::newRow("right-to-left mark before 12") << QStringLiteral("\u200F12") << "4";
    QTest::newRow("12 and an emoji") << QStringLiteral("12\U0001F600") << "12";
}

void Form1Test::pastedTextThenTab() {
    QFETCH(QString, pasted);
    QFETCH(QString, expected);
    QGuiApplication::clipboard()->setText(pasted);
    auto* field = control<QLineEdit>("Text1");
    // Sends no keys but leaves the old "10" selected, so the paste replaces it instead of adding
    // to it.
    typeLength(QString());
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    // restart() returns the time so far and begins again at zero, so pasting and leaving the field
    // are measured apart.
    const qint64 pasting = timer.restart();
    // Nothing may be cut off on the way in. A QLineEdit holds 32767 characters by default, so the
    // megabyte rows pass only with a higher limit.
    QCOMPARE(field->text().size(), pasted.size());
    QTest::keyClick(field, Qt::Key_Tab);
    const qint64 leaving = timer.elapsed();
    QCOMPARE(field->text(), expected);
    // Rewriting the text must not disturb the move that Tab had started.
    QCOMPARE(QApplication::focusWidget(), control("Command1"));
    // A figure for the record, not a pass mark.
    qInfo("%s: pasting took %lld ms, Tab to the rule's result %lld ms", QTest::currentDataTag(),
          pasting, leaving);
}

void Form1Test::copyReplacesClipboardWithSecretText() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The clipboard takes ownership in setMimeData(), so this object is not deleted here. It
    // carries a format of its own and HTML, to show later that Copy replaces the contents as a
    // whole.
    auto* earlier = new QMimeData;
    earlier->setHtml(QStringLiteral("<b>earlier</b>"));
    earlier->setData(QStringLiteral("application/x-earlier"), "x");
    clipboard->setMimeData(earlier);

    typeLength(QStringLiteral("18"));
    clickGenerate();
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);

    // Owned by the clipboard and valid only until its contents change, so everything is read from
    // it before anything else is copied.
    const QMimeData* copied = clipboard->mimeData();
    QVERIFY(copied);
    QCOMPARE(copied->text(), QStringLiteral("ABCDEFGHIJKLMNOPQR"));
    QCOMPARE(copied->text(), password());
    // The marks this desktop's clipboard managers look for, with their values.
#if defined(Q_OS_WIN)
    const QByteArray one("\x01\x00\x00\x00", 4);
    // The length is given because the values contain zero bytes, at which a plain C string would
    // end.
    const QByteArray zero(4, '\0');
    const QList<std::pair<QString, QByteArray>> marks{
        {"ExcludeClipboardContentFromMonitorProcessing", one},
        {"CanIncludeInClipboardHistory", zero},
        {"CanUploadToCloudClipboard", zero},
        {"Clipboard Viewer Ignore", zero}};
#else
    const QList<std::pair<QString, QByteArray>> marks{{"x-kde-passwordManagerHint", "secret"},
                                                      {"application/x-copyq-hidden", "1"}};
#endif
    // Values are compared, not just the presence of the names: data() returns an empty array for a
    // format that is missing, so a missing mark fails here as well.
    for (const auto& [name, value] : marks) {
        QCOMPARE(copied->data(name), value);
    }
    QVERIFY(!copied->hasHtml());
    QVERIFY(!copied->hasFormat(QStringLiteral("application/x-earlier")));
#if !defined(Q_OS_WIN)
    // Windows lists the registered formats under names of Qt's making.
    QStringList formats = copied->formats();
    // The order of formats() is not what is tested, so it is sorted to match the list below.
    // Comparing the whole list also rules out any additional format.
    formats.sort();
    QCOMPARE(formats, (QStringList{"application/x-copyq-hidden", "text/plain",
                                   "x-kde-passwordManagerHint"}));
#endif
}

// Checks the fit three times, by arithmetic on character widths, by the label's own layout and by
// the pixels drawn, since each can fail where the others pass.
void Form1Test::everyPasswordFitsTheLabel() {
    auto* label = control<QLabel>("Label1");
    const QFontMetrics metrics(label->font());
    int widest = 0;
    // Taking the widest character of all classes covers every password without trying them: none
    // can be wider than 18 times that. In a label 201 px wide, 12 px a character would already
    // need 216.
    for (const auto& characterClass : quorvel::characterClasses) {
        for (const char c : characterClass.characters) {
            widest = std::max(widest, metrics.horizontalAdvance(QChar::fromLatin1(c)));
        }
    }
    const QRect room = label->contentsRect();
    QVERIFY2(18 * widest <= room.width(),
             qPrintable(QStringLiteral("18 x %1 px in %2 px").arg(widest).arg(room.width())));
    QVERIFY(metrics.height() <= room.height());

    // The widest text actually shown, as the label lays it out.
    label->setText(QString(18, QChar('W')));
    // sizeHint() includes the label's own margins, which the sum of character widths leaves out.
    QVERIFY(label->sizeHint().width() <= room.width());
    QVERIFY(label->sizeHint().height() <= label->height());

    // And as drawn, in device pixels at the screen's scale: no ink on the
    // label's edges, where clipped text would run into them.
    const QImage drawn = label->grab().toImage();
    // Confirms that the image has the screen's scale; otherwise the pixels below would not be
    // those the user sees.
    QCOMPARE(drawn.devicePixelRatio(), window_->devicePixelRatio());
    // The corner pixel serves as the background, and every pixel of another colour counts as ink.
    const QRgb background = drawn.pixel(0, 0);
    const QRect ink =
        inkBounds(drawn, [&](int x, int y) { return drawn.pixel(x, y) != background; });
    // The allowed area is the image less one pixel on each side, QRect(1, 1, 199, 23) for 201 x
    // 25. A null rectangle is never contained, so a label drawn blank fails too.
    QVERIFY2(QRect(1, 1, drawn.width() - 2, drawn.height() - 2).contains(ink),
             qPrintable(QStringLiteral("ink at %1,%2 %3x%4 in %5x%6")
                            .arg(ink.x())
                            .arg(ink.y())
                            .arg(ink.width())
                            .arg(ink.height())
                            .arg(drawn.width())
                            .arg(drawn.height())));
}

void Form1Test::scaleInEffect() {
    // The scale this run was started for (QT_SCALE_FACTOR, or under Wine the
    // display's dpi as the Windows settings hold it), so that a run meant to
    // be scaled cannot pass unscaled.
    const double expected =
        qEnvironmentVariableIsSet("QUORVEL_WINE_DPI")
            ? qEnvironmentVariable("QUORVEL_WINE_DPI").toDouble() / 96
            : qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
    // A dpi of 144 gives 144 / 96 = 1.5, and with neither variable set the scale must be 1.
    QCOMPARE(window_->devicePixelRatio(), expected);
    const QImage drawn = window_->grab().toImage();
    // At a scale of 1.5 the grab must be 375 x 228, which shows that the window was painted at
    // that scale and did not merely report it.
    QCOMPARE(drawn.size(), QSize(qRound(250 * expected), qRound(152 * expected)));
}

void Form1Test::lookAlikeCharactersDiffer() {
    const QFont font = control("Label1")->font();
    // Draws one character black on white in an image of fixed size, whatever the screen's scale.
    // All glyphs are centred alike, so two images can be compared pixel by pixel.
    const auto glyph = [&font](char c) {
        QImage image(32, 32, QImage::Format_Grayscale8);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(image.rect(), Qt::AlignCenter, QString(QChar::fromLatin1(c)));
        return image;
    };
    // Darker than the middle grey counts as ink, so the faint edge pixels of anti-aliasing are
    // left out.
    const auto isInk = [](const QImage& image, int x, int y) {
        return qGray(image.pixel(x, y)) < 128;
    };

    // The zero carries a mark in its middle, where the O is empty.
    const auto inkAtCentre = [&](const QImage& image) {
        // The centre of the glyph's own ink, not of the image: text is centred by its advance and
        // line height, which need not put the drawn shape in the middle.
        const QPoint centre =
            inkBounds(image, [&](int x, int y) { return isInk(image, x, y); }).center();
        bool found = false;
        // Looks at the 3 x 3 pixels around the centre, since a thin mark may miss the exact middle
        // by a pixel.
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                found = found || isInk(image, centre.x() + dx, centre.y() + dy);
            }
        }
        return found;
    };
    QVERIFY2(inkAtCentre(glyph('0')), "the zero has no mark in its middle");
    QVERIFY(!inkAtCentre(glyph('O')));

    // 1, l and I: shapes apart by more than a pixel or two of height. The
    // difference is summed as ink, so that anti-aliased edges count for what
    // they show: rasterisers (FreeType's, Windows') shade a serif differently.
    for (const auto& [first, second] :
         {std::pair{'1', 'l'}, std::pair{'1', 'I'}, std::pair{'l', 'I'}}) {
        const QImage a = glyph(first);
        const QImage b = glyph(second);
        double distinct = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                // A pixel black in one glyph and white in the other adds 1, and a half-covered
                // edge against white adds about 0.5. A sum of 10 thus stands for ten full pixels
                // of difference.
                distinct += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) / 255.0;
            }
        }
        QVERIFY2(distinct >= 10,
                 qPrintable(QStringLiteral("%1 and %2 differ by %3 pixels of ink only")
                                .arg(first)
                                .arg(second)
                                .arg(distinct, 0, 'f', 1)));
    }
}

void Form1Test::captionsFitTheirControls() {
    // Each caption within the rectangle the style draws it in.
    for (const char* name : {"Check1", "Check2", "Check3", "Check4", "Command1", "Command2"}) {
        auto* button = qobject_cast<QAbstractButton*>(control(name));
        const QRect room = captionArea(button);
        // Measured with the mnemonic flag, so that an ampersand marking a shortcut is not counted
        // as a character of its own.
        const QSize needed = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
        QVERIFY2(needed.width() <= room.width() && needed.height() <= room.height(),
                 qPrintable(QStringLiteral("%1 needs %2x%3 px, has %4x%5")
                                .arg(name)
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(room.width())
                                .arg(room.height())));
        // Only check boxes have an indicator; for the two push buttons the cast gives null and the
        // check is skipped.
        if (auto* box = qobject_cast<QCheckBox*>(button)) {
            QVERIFY2(box->rect().contains(indicatorArea(box)), name);
        }
    }
    for (const char* name : {"Frame1", "Frame2", "Frame3"}) {
        auto* frame = control<QGroupBox>(name);
        const QRect title = captionArea(frame);
        QVERIFY2(frame->rect().contains(title), name);
        // The rectangle must be wide enough for the whole title, not merely lie inside the frame.
        QVERIFY(title.width() >= frame->fontMetrics().horizontalAdvance(frame->title()));
        // The title sits on the frame line, above every control inside.
        for (QWidget* child :
             frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // The child's geometry and the title's rectangle are both in the frame's coordinates,
            // so they can be compared directly.
            QVERIFY2(!child->geometry().intersects(title), qPrintable(child->objectName()));
        }
    }
    auto* field = control<QLineEdit>("Text1");
    // The largest length, set directly without the rule running. The checks keep 4 px for the
    // field's frame: of its 33 x 19 px, the text may take less than 29 in width and at most 15 in
    // height.
    field->setText(QStringLiteral("18"));
    QVERIFY(field->fontMetrics().horizontalAdvance(field->text()) < field->width() - 4);
    QVERIFY(field->fontMetrics().height() <= field->height() - 4);
}

void Form1Test::accessibleNamesAndDescriptions() {
    const auto text = [this](const char* name, QAccessible::Text which) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control(name));
        return accessible ? accessible->text(which) : QStringLiteral("<none>");
    };
    QCOMPARE(text("Check1", QAccessible::Name), QStringLiteral("UpperCase"));
    QCOMPARE(text("Check4", QAccessible::Name), QStringLiteral("Extra Chars"));
    QCOMPARE(text("Frame2", QAccessible::Name), QStringLiteral("Include"));
    QCOMPARE(text("Command1", QAccessible::Name), QStringLiteral("Generate"));
    QCOMPARE(text("Command1", QAccessible::Description), QStringLiteral("Generate Password"));
    QCOMPARE(text("Command2", QAccessible::Name), QStringLiteral("Copy"));
    QCOMPARE(text("Command2", QAccessible::Description), QStringLiteral("Copy to Clipboard"));
    // The field shows no caption of its own, so its name has to match the title of the frame
    // around it.
    QCOMPARE(text("Text1", QAccessible::Name), QStringLiteral("Length"));
    clickGenerate();
    // The label is read out by its contents, so its name has to follow each new password.
    QCOMPARE(text("Label1", QAccessible::Name), password());
}

void Form1Test::generateIsAnnounced_data() {
    QTest::addColumn<bool>("anyClass");
    QTest::newRow("classes ticked") << true;
    QTest::newRow("no class ticked") << false;
}

// Records what is announced during two clicks on Generate and compares it with what the label
// showed after each one.
void Form1Test::generateIsAnnounced() {
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    QSKIP("Qt before 6.8 cannot ask a screen reader to announce a text");
#else
    QFETCH(bool, anyClass);
    if (!anyClass) {
        for (const char* name : {"Check1", "Check2", "Check3", "Check4"}) {
            control<QCheckBox>(name)->setChecked(false);
        }
    }
    // The list outlives the cases, so entries from an earlier row must go first.
    announcements.clear();
    const QAccessible::UpdateHandler previous =
        QAccessible::installUpdateHandler(recordAnnouncement);
    // Without a screen reader accessibility may count as inactive, and programs commonly skip
    // announcements then. It is switched on for the clicks and afterwards set back to what it was.
    const bool wasActive = QAccessible::isActive();
    QAccessible::setActive(true);
    QStringList shown;
    // Two clicks give two different passwords, "ABCDEFGHIJ" and "KLMNOPQRST", so a repeated or
    // stale announcement would show. Without a class both are empty.
    for (int i = 0; i < 2; ++i) {
        clickGenerate();
        shown.append(password());
    }
    // State and handler are restored before any comparison, because a failing QCOMPARE returns
    // from the function at once.
    QAccessible::setActive(wasActive);
    QAccessible::installUpdateHandler(previous);

    // One announcement a new password, of exactly the label's text; an empty
    // label is not announced.
    QStringList announced;
    // as_const keeps the loop from detaching the shared list.
    for (const Announcement& announcement : std::as_const(announcements)) {
        QCOMPARE(announcement.object, control("Label1"));
        QCOMPARE(announcement.politeness, QAccessible::AnnouncementPoliteness::Polite);
        announced.append(announcement.message);
    }
    // Comparing whole lists checks the number and the order of the announcements along with their
    // text.
    QCOMPARE(announced, anyClass ? shown : QStringList());
#endif
}

// The application object must exist before any widget, and its setup comes before the first window
// is built. It is declared before the test object and so outlives it. qExec() returns the number
// of failed tests, so 0 means that the run passed.
int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    quorvel::setUpApplication(application);
    Form1Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "form1_test.moc"
