// SPDX-License-Identifier: MIT
#pragma once

#include "core/reply_rules.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace quay {

// One rule of automatic replies: when the received bytes contain, start a line with, or match
// the regular expression of a text, send a reply, once per connection or every time, after a
// delay. OK refuses a rule that cannot work and says why.
class ReplyRuleDialog : public QDialog {
    Q_OBJECT

public:
    ReplyRuleDialog(const ReplyRuleText &rule, const QString &caption, QWidget *parent);

    ReplyRuleText rule() const;
    void accept() override;

    QCheckBox *onBox = nullptr;
    QComboBox *matchBox = nullptr;
    QLineEdit *patternBox = nullptr;
    QLineEdit *replyBox = nullptr;
    QComboBox *repeatBox = nullptr;
    QSpinBox *delayBox = nullptr;
};

// A rule's line in lists, e.g. contains "login:" → guest<CR> (once per connection).
QString replyRuleLabel(const ReplyRuleText &rule);

} // namespace quay
