// Declares the writing of a new data root into the server's settings file and what can become of
// it. The file is changed only when the whole update succeeds.

#pragma once

#include <QString>

#include "compat/kernlib/XmlPathDocument.h"

class QDomDocument;

// What became of writing the new data root into the server's settings file.
enum class SettingsUpdateResult { Ok, CannotRead, CannotParse, NoDataRootPreference, CannotSave };

// The settings-store key of the data-root user preference in "settingsNew.xml".
extern const QString kDataRootPreferenceKey;

// The server's settings file in the data root `root`.
QString settingsFileOf(const QString& root);

// Gives the first data-root user preference of the document, in document order, the text
// `newRoot` where its value stands (ZvCore::setElementText): its other children (comments,
// elements) stay. False when the document has no such preference.
bool setDataRootPreference(QDomDocument& document, const QString& newRoot);

// Reads `settingsFile` through the shared file handler, sets the data-root preference (which named
// `oldRoot`) to `newRoot` and writes the file back atomically with only the preference's character
// data changed, once it reads back as intended and nothing in the preference can still read as
// `oldRoot` or a path below it; the file is unchanged unless the result is Ok. For CannotSave,
// `why` tells why.
SettingsUpdateResult updateSettingsFile(const QString& settingsFile, const QString& oldRoot, const QString& newRoot,
                                        ZvCore::SaveFailure* why = nullptr);
// Whether `settingsFile` can be read, parses, holds the data-root preference and can have it set
// from `oldRoot` to `newRoot` (by default a root that needs no escaping); writes nothing.
SettingsUpdateResult checkSettingsFile(const QString& settingsFile, const QString& oldRoot,
                                       const QString& newRoot = QStringLiteral("/"),
                                       ZvCore::SaveFailure* why = nullptr);
// The refusal the tool shows for a result other than Ok; empty for Ok.
QString settingsFileRefusal(SettingsUpdateResult result, const QString& settingsFile,
                            const ZvCore::SaveFailure& why = ZvCore::SaveFailure());
