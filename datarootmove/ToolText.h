// Declares how the tool's texts outside its dialog are translated: Qt's lookup in the context
// QObject, written as calls that lupdate reads.
#pragma once

#include <QCoreApplication>

// ToolText::tr("...") translates a text of the tool's messages, progress windows and questions.
class ToolText {
    Q_DECLARE_TR_FUNCTIONS(QObject)
};
