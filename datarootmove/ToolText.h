// Declares how the tool's texts outside its dialog are translated: Qt's lookup in the context
// QObject, written as calls that lupdate reads; and how its messages list what they name.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// ToolText::tr("...") translates a text of the tool's messages, progress windows and questions.
class ToolText {
    Q_DECLARE_TR_FUNCTIONS(QObject)
};

// How many items of a list a message names.
int itemsShown();
// The first few items joined by ", ", and how many more there are (only those shown are read).
QString firstFew(const QStringList& items);
// The first few names, each quoted, and how many more there are.
QString quotedNames(const QStringList& names);
