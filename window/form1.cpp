#include "form1.h"

#include "generation_rules.h"
#include "line_edit_field.h"
#include "platform_look.h"
#include "secret_clipboard.h"
#include "twips.h"

#include <QAccessible>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <initializer_list>
#include <limits>

namespace quorvel {
namespace {

template <typename Control> Control* place(QWidget* container, const char* name, QRect geometry) {
    auto* control = new Control(container);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    return control;
}

QCheckBox* classBox(QWidget* frame, const char* name, const CharacterClass& characterClass,
                    int topTwips) {
    auto* box = place<QCheckBox>(frame, name, twipsRect(120, topTwips, 1212, 192));
    box->setText(QString::fromLatin1(characterClass.caption.data(),
                                     static_cast<qsizetype>(characterClass.caption.size())));
    return box;
}

QGroupBox* frame(QWidget* window, const char* name, const char* title, QRect geometry) {
    auto* box = place<QGroupBox>(window, name, geometry);
    box->setTitle(QString::fromLatin1(title));
    return box;
}

QPushButton* command(QWidget* window, const char* name, const char* caption, const char* tip,
                     QRect geometry) {
    auto* button = place<QPushButton>(window, name, geometry);
    button->setText(QString::fromLatin1(caption));
    button->setToolTip(QString::fromLatin1(tip));
    button->setAutoDefault(false);
    return button;
}

} // namespace

Form1::Form1(RandomSource& random, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      random_(random) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quorvel"));
    setFixedSize(twipsToPixels(3744), twipsToPixels(2280));

    Frame1 = frame(this, "Frame1", "Password", twipsRect(120, 120, 3492, 732));
    Label1 = place<QLabel>(Frame1, "Label1", twipsRect(240, 240, 3012, 372));
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setFont(passwordFont());

    Frame2 = frame(this, "Frame2", "Include", twipsRect(120, 960, 1452, 1212));
    Check1 = classBox(Frame2, "Check1", characterClasses[0], 240);
    Check2 = classBox(Frame2, "Check2", characterClasses[1], 480);
    Check3 = classBox(Frame2, "Check3", characterClasses[2], 720);

    Frame3 = frame(this, "Frame3", "Length", twipsRect(1680, 960, 732, 612));
    Text1 = place<QLineEdit>(Frame3, "Text1", twipsRect(120, 240, 492, 288));
    Text1->setMaxLength(std::numeric_limits<int>::max());
    Text1->setAccessibleName(QStringLiteral("Length"));
    Text1->installEventFilter(this);

    Command1 = command(this, "Command1", "Generate", "Generate Password",
                       twipsRect(2520, 1080, 1092, 492));
    Command2 =
        command(this, "Command2", "Copy", "Copy to Clipboard", twipsRect(2520, 1680, 1092, 492));
    Check4 = classBox(Frame2, "Check4", characterClasses[3], 960);

    // Extra Chars comes last, after Copy.
    setTabOrder(Check1, Check2);
    setTabOrder(Check2, Check3);
    setTabOrder(Check3, Text1);
    setTabOrder(Text1, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Check4);
    Check1->setFocus();

    for (QWidget* control :
         std::initializer_list<QWidget*>{Check1, Check2, Check3, Check4, Command1, Command2}) {
        control->installEventFilter(this);
    }
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);

    Form_Load();
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == Command1 || watched == Command2) && event->type() == QEvent::KeyPress) {
        // Enter presses the focused button, as Space does and as in Windows,
        // GTK and KDE programs. A plain Qt button takes Enter only as a
        // dialog's default button, and this window has none. Held down, it
        // presses once, again as Space does.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (!key->isAutoRepeat()) {
                static_cast<QPushButton*>(watched)->click();
            }
            return true;
        }
    }
    if (watched == Text1 && event->type() == QEvent::FocusOut) {
        // Only a move to another control counts. Deactivating the window or
        // opening the field's context menu also takes the focus, and rewriting
        // the text then would spoil a right-click Paste.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            Text1_LostFocus();
        } else {
            lengthRulePending_ = true;
        }
    }
    if (event->type() == QEvent::FocusIn && lengthRulePending_) {
        lengthRulePending_ = false;
        // Back in the field, the rule waits for the next move. A move to
        // another control while the window was inactive reaches the field as
        // no focus loss at all: Wayland compositors deactivate the window
        // briefly whenever a keyboard or layout appears, and a Tab can
        // arrive just then.
        if (watched != Text1) {
            Text1_LostFocus();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::Form_Load() {
    Label1->setText(QString());
    Check1->setChecked(true);
    Check2->setChecked(true);
    Check3->setChecked(true);
    Check4->setChecked(true);
    Text1->setText(QStringLiteral("10"));
    Command1->setEnabled(true);
    Command2->setEnabled(false);
}

void Form1::Command1_Click() {
    // Activated while the field still has the focus (an accessibility press):
    // the rule has not run yet, and the composition must get a count in range.
    if (focusWidget() == Text1) {
        Text1_LostFocus();
    }
    const ClassFlags flags{Check1->checkState() == Qt::Checked, Check2->checkState() == Qt::Checked,
                           Check3->checkState() == Qt::Checked,
                           Check4->checkState() == Qt::Checked};
    const double count = readNumber(Text1->text().toStdString());
    Label1->setText(QString::fromStdString(composePassword(flags, count, random_)));
    Command2->setEnabled(!Label1->text().isEmpty());
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // The label takes no focus, so a screen reader would not notice the new
    // password; it is asked to say it, politely, exactly as shown, so that
    // its own review of the label spells the same characters.
    if (!Label1->text().isEmpty()) {
        QAccessibleAnnouncementEvent announcement(Label1, Label1->text());
        QAccessible::updateAccessibility(&announcement);
    }
#endif
}

void Form1::Command2_Click() {
    copySecretText(*QGuiApplication::clipboard(), Label1->text());
}

void Form1::Text1_LostFocus() {
    LineEditField field(*Text1);
    applyLengthRule(field);
}

} // namespace quorvel
