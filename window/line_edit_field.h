#pragma once

#include "length_rule.h"

#include <QLineEdit>

namespace quorvel {

// Lets the length rule read and write a QLineEdit's text.
class LineEditField final : public TextField {
public:
    explicit LineEditField(QLineEdit& edit) : edit_(edit) {}
    std::string text() const override { return edit_.text().toStdString(); }
    void setText(const std::string& text) override { edit_.setText(QString::fromStdString(text)); }

private:
    QLineEdit& edit_;
};

} // namespace quorvel
