// SPDX-License-Identifier: MIT
#include "dialogs/about_dialog.h"

#include "core/app_version.h"
#include "core/trim_spaces.h"
#include "dialogs/open_address.h"
#include "widgets/fonts.h"
#include "widgets/frame_placement.h"
#include "widgets/link_label.h"
#include "widgets/shapes.h"

#include "build_settings.h"

#include <QLabel>
#include <QPushButton>

namespace quay {

namespace {

// Spaces (code 32) only, as everywhere else in the programs.
QString trimmedSpaces(const QString &text) {
    return QString::fromLatin1(trimSpaces(text.toLatin1().toStdString()));
}

// Configured texts are shown as they are, never read as markup.
QLabel *makeLabel(const QString &name, const QRect &place, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(place);
    return label;
}

} // namespace

AboutDialog::AboutDialog(const QString &title, const QString &product, QSize clientArea,
                         QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About ") + title);
    setFont(controlFont());
    setFixedSize(clientArea);
    centreFrameOnOwner(this);

    titleLabel = makeLabel(QStringLiteral("lblTitle"), QRect(8, 8, 321, 17), this);
    titleLabel->setWordWrap(true);

    descriptionLabel = makeLabel(QStringLiteral("lblDesc"), QRect(8, 24, 321, 17), this);
    descriptionLabel->setText(QStringLiteral("Simple ") + title + QStringLiteral(" for Linux"));

    copyrightLabel = makeLabel(QStringLiteral("lblCopyright"), QRect(8, 56, 321, 17), this);

    // Two one-pixel lines, shadow above white, make an etched rule.
    Line1 = new FilledShape(FilledShape::Kind::Rectangle, palette().color(QPalette::Dark), this);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setGeometry(QRect(QPoint(8, 80), QPoint(336, 80)));
    Line2 = new FilledShape(FilledShape::Kind::Rectangle, Qt::white, this);
    Line2->setObjectName(QStringLiteral("Line2"));
    Line2->setGeometry(QRect(QPoint(8, 81), QPoint(336, 81)));

    disclaimerLabel = makeLabel(QStringLiteral("lblDisclaimer"), QRect(8, 88, 329, 33), this);
    disclaimerLabel->setWordWrap(true);

    // The texts take the palette's text colour and the link its link colour, so that they stay
    // readable on a dark desktop as on a light one.
    auto *link = new LinkLabel(QString::fromLatin1(settings::kWebPage), this);
    link->setObjectName(QStringLiteral("lblWebLink"));
    link->setGeometry(8, 136, 241, 17);
    link->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    link->setAccessibleName(link->text());
    link->setAccessibleDescription(QStringLiteral("Opens the web page in the browser."));
    connect(link, &LinkLabel::activated, this, [this] { openWebPage(); });
    webLink = link;

    // Default and cancel button at once: Enter presses it, and Esc closes the box as well.
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("cmdOK"));
    okButton->setGeometry(264, 131, 73, 23);
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, [this] { okClicked(); });
    // The box opens with the focus on OK, so that Enter closes it; Tab goes on to the link.
    okButton->setFocus(Qt::OtherFocusReason);
    setTabOrder(okButton, webLink);

    loadValues(product);
}

void AboutDialog::loadValues(const QString &product) {
    titleLabel->setText(trimmedSpaces(product) + QStringLiteral(" version ")
                      + QString::fromLatin1(appVersion));
    copyrightLabel->setText(trimmedSpaces(QString::fromLatin1(settings::kLegalNotice)));
    disclaimerLabel->setText(QStringLiteral("If you have any suggestions or comments regarding this "
                                          "program, please contact us at ")
                           + QString::fromLatin1(settings::kSupportEmail) + u'.');
}

void AboutDialog::okClicked() { accept(); }

void AboutDialog::openWebPage() { openWebAddress(QString::fromLatin1(settings::kWebPage)); }

} // namespace quay
