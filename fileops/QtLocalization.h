#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

#include "compat/macos/CFStringCompat.h"

// Interface languages and translation folders, Application Support folders, platform strings and
// the file-name sanitiser for the Qt side.

// The folder of the installed translations, one subfolder per language code.
extern QDir translationsFolder;
// The name of a language's own translation file; "%1" stands for the language code.
extern const QString commonTranslationFilePattern;

void setupLanguageFolders(const QString& productFolderName, const QString& subFolderName, const QString& languageName,
                          bool useApplicationFolder, const QString& languageCode, QString& outLanguageName,
                          const QString& explicitTranslationsFolder);
QStringList installedLanguageCodes();
QString languageNameForCode(const QString& code);
QString languageCodeForName(const QString& name);
QDir stringsFolder(const QString& code);

QString userApplicationSupportFolder();
QString localApplicationSupportFolder();

// The string is not released.
QString fromCFString(CFStringRef string);
// A new string the caller releases; null when the text cannot be held.
CFStringRef toCFString(const QString& text);
CFStringRef toSanitizedCFString(const QString& text);
QByteArray toSanitizedUtf8(const QString& text);
// Control characters, U+007F, U+FFFC and U+FFFD become "_".
QString sanitizeFileName(const QString& name);
