// SPDX-License-Identifier: MIT
#pragma once

#include "core/reply_rules.h"

#include <QDialog>

#include <vector>

class QCheckBox;

namespace quay {

class ListEditor;

// Messages > Automatic Replies...: the rules in the order they are tried, each on or off, and
// one switch for all of them. OK keeps the changes, Cancel drops them.
class AutomaticRepliesDialog : public QDialog {
    Q_OBJECT

public:
    AutomaticRepliesDialog(std::vector<ReplyRuleText> rules, bool on, QWidget *parent);

    const std::vector<ReplyRuleText> &rules() const { return rules_; }
    bool repliesOn() const;
    ListEditor *editor() const { return editor_; }

    QCheckBox *onBox = nullptr;

private:
    bool editRule(ReplyRuleText &rule, const QString &caption);

    std::vector<ReplyRuleText> rules_;
    ListEditor *editor_ = nullptr;
};

} // namespace quay
