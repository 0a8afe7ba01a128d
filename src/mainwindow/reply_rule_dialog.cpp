// SPDX-License-Identifier: MIT
#include "mainwindow/reply_rule_dialog.h"

#include "dialogs/message_box.h"
#include "mainwindow/control_char_tags.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>

#include <limits>

namespace quay {

namespace {

QString textOf(const std::string &bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QLineEdit *tagLine(const std::string &text, const QString &name, QWidget *parent) {
    auto *box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setMaxLength(std::numeric_limits<int>::max());
    box->setValidator(new ControlCharsAsTags(box));
    box->setText(textOf(text));
    box->setMinimumWidth(360);
    return box;
}

bool isLatin1(const QString &text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

} // namespace

QString replyRuleLabel(const ReplyRuleText &rule) {
    static const char *const matches[] = {"contains", "starts a line with", "matches"};
    QString label = QStringLiteral("%1 \"%2\" \u2192 %3 (%4")
                        .arg(QLatin1String(matches[static_cast<int>(rule.match)]),
                             textOf(rule.pattern), textOf(rule.reply),
                             rule.repeat == ReplyRuleText::Repeat::EveryTime
                                 ? QStringLiteral("every time")
                                 : QStringLiteral("once per connection"));
    if (rule.delayMs > 0)
        label += QStringLiteral(", after %1 ms").arg(rule.delayMs);
    return label + QLatin1Char(')');
}

ReplyRuleDialog::ReplyRuleDialog(const ReplyRuleText &rule, const QString &caption, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmReplyRule"));
    setWindowTitle(caption);
    onBox = new QCheckBox(QStringLiteral("Rule is o&n"), this);
    onBox->setObjectName(QStringLiteral("chkRuleOn"));
    onBox->setChecked(rule.enabled);
    matchBox = new QComboBox(this);
    matchBox->setObjectName(QStringLiteral("cmbRuleMatch"));
    matchBox->addItems({QStringLiteral("contain"), QStringLiteral("start a line with"),
                        QStringLiteral("match the regular expression")});
    matchBox->setCurrentIndex(static_cast<int>(rule.match));
    patternBox = tagLine(rule.pattern, QStringLiteral("txtRulePattern"), this);
    replyBox = tagLine(rule.reply, QStringLiteral("txtRuleReply"), this);
    replyBox->setToolTip(QStringLiteral("Tags as in the send line; \\1 to \\9 stand for the "
                                        "expression's groups, \\0 for the whole match, \\\\ for a "
                                        "backslash."));
    repeatBox = new QComboBox(this);
    repeatBox->setObjectName(QStringLiteral("cmbRuleRepeat"));
    repeatBox->addItems({QStringLiteral("once per connection"), QStringLiteral("every time")});
    repeatBox->setCurrentIndex(static_cast<int>(rule.repeat));
    delayBox = new QSpinBox(this);
    delayBox->setObjectName(QStringLiteral("spnRuleDelay"));
    delayBox->setRange(0, 600000);
    delayBox->setSuffix(QStringLiteral(" ms"));
    delayBox->setValue(rule.delayMs);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *form = new QFormLayout(this);
    form->addRow(onBox);
    form->addRow(QStringLiteral("&When the received bytes:"), matchBox);
    form->addRow(QStringLiteral("&Text:"), patternBox);
    form->addRow(QStringLiteral("&Reply:"), replyBox);
    form->addRow(QStringLiteral("&Send the reply:"), repeatBox);
    form->addRow(QStringLiteral("&Delay:"), delayBox);
    form->addRow(buttons);
}

ReplyRuleText ReplyRuleDialog::rule() const {
    ReplyRuleText rule;
    rule.enabled = onBox->isChecked();
    rule.match = static_cast<ReplyRuleText::Match>(matchBox->currentIndex());
    rule.pattern = patternBox->text().toLatin1().toStdString();
    rule.reply = replyBox->text().toLatin1().toStdString();
    rule.repeat = static_cast<ReplyRuleText::Repeat>(repeatBox->currentIndex());
    rule.delayMs = delayBox->value();
    return rule;
}

void ReplyRuleDialog::accept() {
    std::optional<std::string> problem;
    if (!isLatin1(patternBox->text()) || !isLatin1(replyBox->text()))
        problem = "A character that is no single byte cannot be sent or received: type it as a "
                  "<CHR(n)> tag.";
    else
        problem = replyRuleProblem(rule());
    if (problem) {
        showMessage(this, QString::fromStdString(*problem), windowTitle(), QMessageBox::Warning);
        return;
    }
    QDialog::accept();
}

} // namespace quay
