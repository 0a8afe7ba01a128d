// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace quay {

class FilledShape;

// frmAbout: the program's name and version, the legal notice, a contact line and a link to the
// maker's web page. Made anew for every opening.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    // title: the program's name, "Quaystand" or "Quaydial", for the caption and the description;
    // product: the product name of the build, for the title line; clientArea: the box's size,
    // which differs by a pixel between the programs.
    AboutDialog(const QString &title, const QString &product, QSize clientArea, QWidget *owner);

    QLabel *titleLabel = nullptr;
    QLabel *descriptionLabel = nullptr;
    QLabel *copyrightLabel = nullptr;
    FilledShape *Line1 = nullptr;
    FilledShape *Line2 = nullptr;
    QLabel *disclaimerLabel = nullptr;
    QLabel *webLink = nullptr;
    QPushButton *okButton = nullptr;

    void okClicked();
    void openWebPage();

private:
    void loadValues(const QString &product);
};

} // namespace quay
