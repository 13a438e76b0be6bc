#pragma once

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvel {

class RandomSource;

// The program's one window: the password, the classes it may contain, its
// length, and the Generate and Copy commands.
class Form1 final : public QWidget {
    Q_OBJECT

public:
    explicit Form1(RandomSource& random, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void Command1_Click();
    void Command2_Click();
    void Text1_LostFocus();

    RandomSource& random_;
    // The field lost the focus to a popup or another window, so the length
    // rule has not run; it runs when a control of this window takes the focus.
    bool lengthRulePending_ = false;

    QGroupBox* Frame1;
    QLabel* Label1;
    QGroupBox* Frame2;
    QCheckBox* Check1;
    QCheckBox* Check2;
    QCheckBox* Check3;
    QGroupBox* Frame3;
    QLineEdit* Text1;
    QPushButton* Command1;
    QPushButton* Command2;
    QCheckBox* Check4;
};

} // namespace quorvel
