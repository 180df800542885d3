// Implements the Qt side's language and translation-folder lookups, the Application Support
// folders, the platform-string conversions and the file-name sanitiser.
#include "QtLocalization.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>
#include <QTranslator>

#include <vector>

#include "compat/macos/CFStringCStringCompat.h"
#include "compat/macos/CFURLCompat.h"
#include "compat/macos/FolderCompat.h"

QDir translationsFolder{QString()};
const QString commonTranslationFilePattern = QStringLiteral("Common_%1.qm");

namespace {

const char kLanguageContext[] = "LangSupport";
const char kLanguageSource[] = "language";
const char kLanguageDisambiguation[] =
    "The translation string should be the name of the language in the target language, for example "
    "'Deutsch' if we are translating to German";
const QString kDefaultLanguageName = QStringLiteral("English");
const QString kDefaultLanguageCode = QStringLiteral("enUS");

// The language name a translation file gives itself; empty when it does not load or has none.
QString languageNameInFile(const QString& path)
{
    QTranslator translator;
    if (!translator.load(path))
        return QString();
    return translator.translate(kLanguageContext, kLanguageSource, kLanguageDisambiguation);
}

QDir languageStringsFolder(const QString& code)
{
    return QDir(translationsFolder.absolutePath() + "/" + code + "/Strings");
}

QString applicationSupportFolder(FSVolumeRefNum domain)
{
    FSRef folder;
    if (FSFindFolder(domain, kApplicationSupportFolderType, kDontCreateFolder, &folder) != 0)
        return QString();
    CFURLRef url = CFURLCreateFromFSRef(kCFAllocatorDefault, &folder);
    if (url == nullptr)
        return QString();
    CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    CFRelease(url);
    if (path == nullptr)
        return QString();
    const QString result = fromCFString(path);
    CFRelease(path);
    return result;
}

// Characters a name handed to the File Manager must not hold, in the order they are replaced.
std::vector<QChar> unsafeNameCharacters()
{
    std::vector<QChar> characters;
    for (ushort code = 0; code <= 0x1F; ++code)
        characters.push_back(QChar(code));
    for (ushort code : {ushort(0x7F), ushort(0xFFFD), ushort(0xFFFC)})
        characters.push_back(QChar(code));
    return characters;
}

}  // namespace

void setupLanguageFolders(const QString& productFolderName, const QString& subFolderName, const QString& languageName,
                          bool useApplicationFolder, const QString& languageCode, QString& outLanguageName,
                          const QString& explicitTranslationsFolder)
{
    if (useApplicationFolder)
        translationsFolder = QDir(QCoreApplication::applicationDirPath() + "/.." + "/Customization/Translations");
    else if (!explicitTranslationsFolder.isEmpty())
        translationsFolder = QDir(explicitTranslationsFolder);
    else
        translationsFolder = QDir(QFileInfo(localApplicationSupportFolder()).canonicalFilePath() + "/Talmero/" +
                                  productFolderName + "/" + subFolderName);

    if (!languageCode.isEmpty() && installedLanguageCodes().contains(languageCode))
        outLanguageName = languageNameForCode(languageCode);
    else
        outLanguageName = languageName;
}

QStringList installedLanguageCodes()
{
    if (!translationsFolder.exists())
        return QStringList();
    QSet<QString> codes;
    for (const QString& entry : translationsFolder.entryList()) {
        const QDir language(translationsFolder.absoluteFilePath(entry));
        if (language.exists("Strings") && QFileInfo(language.absoluteFilePath("Strings")).isDir())
            codes.insert(entry);
    }
    return codes.values();
}

QString languageNameForCode(const QString& code)
{
    const QDir strings = languageStringsFolder(code);
    if (!strings.exists())
        return kDefaultLanguageName;
    const QStringList files =
        strings.entryList(QStringList("Common*.qm"), QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& file : files) {
        const QString name = languageNameInFile(strings.absoluteFilePath(file));
        if (!name.isEmpty())
            return name;
    }
    return kDefaultLanguageName;
}

QString languageCodeForName(const QString& name)
{
    if (!translationsFolder.exists())
        return kDefaultLanguageCode;
    for (const QString& entry : translationsFolder.entryList()) {
        QDir strings(translationsFolder.absoluteFilePath(entry));
        const QString file = commonTranslationFilePattern.arg(entry);
        if (!strings.cd("Strings") || !strings.exists(file))
            continue;
        if (languageNameInFile(strings.absoluteFilePath(file)) == name)
            return entry;
    }
    return kDefaultLanguageCode;
}

QDir stringsFolder(const QString& code)
{
    return languageStringsFolder(code);
}

QString userApplicationSupportFolder()
{
    return applicationSupportFolder(kUserDomain);
}

QString localApplicationSupportFolder()
{
    return applicationSupportFolder(kLocalDomain);
}

QString fromCFString(CFStringRef string)
{
    if (string == nullptr)
        return QString();
    const CFIndex length = CFStringGetLength(string);
    std::vector<UniChar> units(size_t(length) + 1);
    if (!CFStringGetCString(string, reinterpret_cast<char*>(units.data()), CFIndex(2 * (length + 1)),
                            kCFStringEncodingUnicode))
        return QString();
    return QString(reinterpret_cast<const QChar*>(units.data()), int(length));
}

CFStringRef toCFString(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return CFStringCreateWithCString(kCFAllocatorDefault, utf8.constData(), kCFStringEncodingUTF8);
}

CFStringRef toSanitizedCFString(const QString& text)
{
    return toCFString(sanitizeFileName(text));
}

QByteArray toSanitizedUtf8(const QString& text)
{
    return sanitizeFileName(text).toUtf8();
}

// Names are not decomposed here: a name on disk must stay byte-identical through copies and moves.
QString sanitizeFileName(const QString& name)
{
    static const std::vector<QChar> unsafe = unsafeNameCharacters();
    QString result = name;
    for (const QChar character : unsafe)
        result.replace(character, QLatin1Char('_'));
    return result;
}
