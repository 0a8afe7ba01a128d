/*
 * Builds the fixed-size About box from controls placed at set pixel positions. The constructor
 * makes the labels, the etched rule, the link and the OK button first and calls Form_Load last,
 * since that fills in labels which must exist by then. Its texts come from the title and product
 * passed in, the program's version and the build settings. Double-clicks on the link reach the
 * dialog through an event filter, and OK closes the box through accept().
 */
#include "windows/about_dialog.h"

#include "core/app_version.h"
#include "core/trim_spaces.h"
#include "platform/open_address.h"
#include "windows/fonts.h"
#include "windows/frame_placement.h"
#include "windows/shapes.h"

#include "build_settings.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>

namespace quay {

namespace {

constexpr QRgb kLinkColor = 0x0000FF;

// Spaces (code 32) only, as everywhere else in the programs.
QString TrimmedSpaces(const QString &text) {
    // The round trip through Latin-1 keeps only characters of that set; anything beyond it in a
    // product name would be lost.
    return QString::fromLatin1(TrimSpaces(text.toLatin1().toStdString()));
}

// Configured texts are shown as they are, never read as markup.
QLabel *MakeLabel(const QString &name, const QRect &place, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(place);
    return label;
}

// Changes one role in a copy of the label's palette, so its other colours stay as they were.
void SetTextColor(QLabel *label, QColor color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

// CustomizeWindowHint turns off the default title-bar hints, so just the title and the close
// button named beside it are asked for.
AboutDialog::AboutDialog(const QString &title, const QString &product, QSize clientArea,
                         QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About ") + title);
    setFont(ControlFont());
    setFixedSize(clientArea);
    CentreFrameOnOwner(this);

    lblTitle = MakeLabel(QStringLiteral("lblTitle"), QRect(8, 8, 321, 17), this);
    lblTitle->setWordWrap(true);
    SetTextColor(lblTitle, Qt::black);

    lblDesc = MakeLabel(QStringLiteral("lblDesc"), QRect(8, 24, 321, 17), this);
    lblDesc->setText(QStringLiteral("Simple ") + title + QStringLiteral(" for Windows"));

    lblCopyright = MakeLabel(QStringLiteral("lblCopyright"), QRect(8, 56, 321, 17), this);

    // Two one-pixel lines, shadow above white, make an etched rule.
    Line1 = new FilledShape(FilledShape::Kind::Rectangle, palette().color(QPalette::Dark), this);
    Line1->setObjectName(QStringLiteral("Line1"));
    // QRect takes both corner points as inside: x from 8 to 336 is 329 pixels wide, and equal y
    // values give a height of 1. The right edge lines up with the disclaimer's (8 + 329 - 1 =
    // 336).
    Line1->setGeometry(QRect(QPoint(8, 80), QPoint(336, 80)));
    Line2 = new FilledShape(FilledShape::Kind::Rectangle, Qt::white, this);
    Line2->setObjectName(QStringLiteral("Line2"));
    Line2->setGeometry(QRect(QPoint(8, 81), QPoint(336, 81)));

    lblDisclaimer = MakeLabel(QStringLiteral("lblDisclaimer"), QRect(8, 88, 329, 33), this);
    lblDisclaimer->setWordWrap(true);
    SetTextColor(lblDisclaimer, Qt::black);

    lblWebLink = MakeLabel(QStringLiteral("lblWebLink"), QRect(8, 136, 241, 17), this);
    lblWebLink->setText(QString::fromLatin1(settings::kWebPage));
    lblWebLink->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont underlined = ControlFont();
    underlined.setUnderline(true);
    lblWebLink->setFont(underlined);
    SetTextColor(lblWebLink, QColor::fromRgb(kLinkColor));
    // QLabel has no double-click signal, so the dialog watches the label's events itself.
    lblWebLink->installEventFilter(this);

    // Default and cancel button at once: Enter presses it, and Esc closes the box as well.
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(264, 131, 73, 23);
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });

    Form_Load(product);
}

void AboutDialog::Form_Load(const QString &product) {
    // Only the product name is trimmed: " Quay " gives "Quay version " followed by the version.
    lblTitle->setText(TrimmedSpaces(product) + QStringLiteral(" version ")
                      + QString::fromLatin1(strAppVersion));
    lblCopyright->setText(TrimmedSpaces(QString::fromLatin1(settings::kLegalNotice)));
    lblDisclaimer->setText(QStringLiteral("If you have any suggestions or comments regarding this "
                                          "program, please contact us at ")
                           + QString::fromLatin1(settings::kSupportEmail) + u'.');
}

void AboutDialog::cmdOK_Click() { accept(); }

// Opens the same setting that the link shows as its text, so the two cannot differ.
void AboutDialog::lblWebLink_DblClick() { OpenWebAddress(QString::fromLatin1(settings::kWebPage)); }

// The link opens on a double-click only; a single click does nothing.
bool AboutDialog::eventFilter(QObject *watched, QEvent *event) {
    if (watched == lblWebLink && event->type() == QEvent::MouseButtonDblClick) {
        lblWebLink_DblClick();
        // The double-click ends here and does not reach the label.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace quay
