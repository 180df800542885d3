#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include "RunningProcesses.h"

class QLineEdit;
class QPushButton;

// The tool's window: shows the current data root and accepts a new one only when it is a usable,
// empty, separate folder and no process of the product runs.
class BrowseDataRootDialog : public QDialog {
    Q_OBJECT

public:
    using ProcessCheck = ::ProcessCheck;

    explicit BrowseDataRootDialog(const QString& currentRoot, QWidget* parent = nullptr,
                                  ProcessCheck processCheck = ProcessCheck());
    ~BrowseDataRootDialog() override;

    QString newDataRoot() const;

private slots:
    void BrowseClicked();
    void MoveClicked();
    void NewDataRootChanged(const QString& inNewDataRoot);

private:
    void buildLayout(QWidget* currentRootField, QWidget* browseButton, QWidget* buttonBox);
    void refuse(const QString& text);

    QString currentRoot;
    QPushButton* moveButton = nullptr;
    QLineEdit* newRootEdit = nullptr;
    ProcessCheck processCheck;
};
