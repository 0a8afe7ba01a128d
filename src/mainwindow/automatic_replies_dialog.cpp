// SPDX-License-Identifier: MIT
#include "mainwindow/automatic_replies_dialog.h"

#include "dialogs/list_editor.h"
#include "mainwindow/reply_rule_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

#include <utility>

namespace quay {

AutomaticRepliesDialog::AutomaticRepliesDialog(std::vector<ReplyRuleText> rules, bool on,
                                               QWidget *parent)
    : QDialog(parent), rules_(std::move(rules)) {
    setObjectName(QStringLiteral("frmAutomaticReplies"));
    setWindowTitle(QStringLiteral("Automatic Replies"));
    onBox = new QCheckBox(QStringLiteral("Re&ply automatically"), this);
    onBox->setObjectName(QStringLiteral("chkRepliesOn"));
    onBox->setChecked(on);
    const auto at = [this](int row) -> ReplyRuleText & { return rules_[static_cast<std::size_t>(row)]; };
    editor_ = new ListEditor(
        {.labels =
             [this] {
                 QStringList labels;
                 for (const ReplyRuleText &rule : rules_)
                     labels << replyRuleLabel(rule);
                 return labels;
             },
         .add =
             [this] {
                 ReplyRuleText rule;
                 if (!editRule(rule, QStringLiteral("Add Rule")))
                     return false;
                 rules_.push_back(rule);
                 return true;
             },
         .edit = [this, at](int row) { return editRule(at(row), QStringLiteral("Edit Rule")); },
         .remove = [this](int row) { rules_.erase(rules_.begin() + row); },
         .move = [at](int from, int to) { std::swap(at(from), at(to)); },
         .isOn = [at](int row) -> std::optional<bool> { return at(row).enabled; },
         .setOn = [at](int row, bool enabled) { at(row).enabled = enabled; }},
        QStringLiteral("lstReplyRules"), QStringLiteral("cmdRules"), this);

    editor_->list()->setAccessibleName(QStringLiteral("Rules"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(onBox);
    layout->addWidget(editor_);
    layout->addWidget(buttons);
    resize(620, 340);
}

bool AutomaticRepliesDialog::repliesOn() const { return onBox->isChecked(); }

bool AutomaticRepliesDialog::editRule(ReplyRuleText &rule, const QString &caption) {
    ReplyRuleDialog dialog(rule, caption, this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    rule = dialog.rule();
    return true;
}

} // namespace quay
