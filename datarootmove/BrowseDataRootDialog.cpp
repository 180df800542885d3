// Implements the data-root dialog: its layout, the folder chooser, and the refusals of the checks
// made before a move is accepted.
#include "BrowseDataRootDialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include "MoveChecks.h"

namespace {

// Folders only, symbolic links not resolved, and no sheet (the last flag has no name left in Qt 5).
const QFileDialog::Options kChooserOptions(0xB);

}  // namespace

BrowseDataRootDialog::BrowseDataRootDialog(const QString& currentRoot, QWidget* parent, ProcessCheck processCheck)
    : QDialog(parent),
      currentRoot(currentRoot),
      processCheck(processCheck ? processCheck : ProcessCheck(getRunningProcesses))
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(tr("Move application data root"));

    moveButton = new QPushButton(tr("Move"));
    moveButton->setEnabled(false);
    auto* cancelButton = new QPushButton(tr("Cancel"));
    auto* buttonBox = new QDialogButtonBox();
    buttonBox->addButton(cancelButton, QDialogButtonBox::RejectRole);
    buttonBox->addButton(moveButton, QDialogButtonBox::ApplyRole);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(moveButton, &QPushButton::clicked, this, &BrowseDataRootDialog::MoveClicked);

    auto* currentRootField = new QLineEdit(currentRoot);
    currentRootField->setReadOnly(true);
    currentRootField->setToolTip(currentRoot);

    newRootEdit = new QLineEdit();
    connect(newRootEdit, &QLineEdit::textChanged, this, &BrowseDataRootDialog::NewDataRootChanged);

    auto* browseButton = new QPushButton(tr("Browse"));
    connect(browseButton, &QPushButton::clicked, this, &BrowseDataRootDialog::BrowseClicked);

    buildLayout(currentRootField, browseButton, buttonBox);
    // Made the default only now that it lies in the dialog: made so before, the dialog never learns
    // it, and Return would press Browse.
    moveButton->setDefault(true);
}

BrowseDataRootDialog::~BrowseDataRootDialog() = default;

void BrowseDataRootDialog::buildLayout(QWidget* currentRootField, QWidget* browseButton, QWidget* buttonBox)
{
    auto* note = new QLabel(tr("Important note! Make sure to launch the BrivelDataRootMove tool under the same user "
                               "account as the Brivel Server"));
    note->setWordWrap(true);

    auto* layout = new QGridLayout();
    layout->setSpacing(10);
    layout->setVerticalSpacing(5);
    layout->addWidget(note, 0, 0, 1, 4);
    layout->addWidget(new QLabel(tr("Current application data root folder")), 1, 0, 1, 1);
    layout->addWidget(currentRootField, 2, 0, 1, 4);
    layout->addWidget(new QLabel(tr("New application data root folder")), 3, 0, 1, 1);
    layout->addWidget(newRootEdit, 4, 0, 1, 3);
    layout->addWidget(browseButton, 4, 3, 1, 1);
    layout->addItem(new QSpacerItem(5, 5, QSizePolicy::Minimum, QSizePolicy::Minimum), 5, 0, 1, 4);
    layout->addWidget(buttonBox, 6, 2, 1, 2);
    for (int column = 0; column < 3; ++column)
        layout->setColumnStretch(column, 0);
    setLayout(layout);
    setMaximumSize(sizeHint());
}

QString BrowseDataRootDialog::newDataRoot() const
{
    return newRootEdit->text();
}

void BrowseDataRootDialog::BrowseClicked()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Choose a new application data root folder"),
                                                             currentRoot, kChooserOptions);
    newRootEdit->setText(folder);
}

void BrowseDataRootDialog::NewDataRootChanged(const QString& inNewDataRoot)
{
    moveButton->setEnabled(!inNewDataRoot.isEmpty());
}

void BrowseDataRootDialog::MoveClicked()
{
    QString refusal = MoveChecks::newRootRefusal(newRootEdit->text(), currentRoot);
    if (refusal.isEmpty())
        refusal = MoveChecks::productProcessRefusal(processCheck);
    if (!refusal.isEmpty()) {
        refuse(refusal);
        return;
    }
    accept();
}

void BrowseDataRootDialog::refuse(const QString& text)
{
    QMessageBox::critical(this, windowTitle(), text, QMessageBox::Ok, QMessageBox::NoButton);
}
