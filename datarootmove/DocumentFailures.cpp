// Implements the texts about documents that cannot take the new data root: one reason per kind of
// failure, naming the character or the encoding at fault where there is one, or where the old root
// could still be read.
#include "DocumentFailures.h"

#include <QStringList>

#include "ToolText.h"
#include "fileops/FileHandlerSupport.h"

namespace {

// "U+1F600": a character named so that it can be told even where it cannot be shown.
QString codePointName(char32_t character)
{
    return QStringLiteral("U+%1").arg(uint(character), 4, 16, QLatin1Char('0')).toUpper();
}

// Where a document could still read as the old root once rewritten.
QString oldRootPlaceText(ZvCore::OldRootPlace place)
{
    using Place = ZvCore::OldRootPlace;
    switch (place) {
    case Place::None:
    case Place::Value:
        break;
    case Place::Spelling:
        return ToolText::tr("once rewritten, a path in it spelled with '//', '/./' or '/../' could still be read as a "
                            "path in the old application data root, and the move does not rewrite such a path");
    case Place::SplitAcrossElements:
        return ToolText::tr("a path in the old application data root is split across elements in it, which the move "
                            "cannot rewrite");
    case Place::StylesheetInstruction:
        return ToolText::tr("a stylesheet instruction in it names the old application data root, which the move "
                            "does not rewrite");
    case Place::EntityText:
        return ToolText::tr("the text of an entity declared in it can be read as a path in the old application data "
                            "root, which the move cannot rewrite");
    case Place::UnjudgedDeclarations:
        return ToolText::tr("its document type declares entities or attribute defaults after a reference to a part "
                            "kept elsewhere, so whether a value in it still names the old application data root "
                            "cannot be told");
    }
    return ToolText::tr("once rewritten, a value in it could still be read as a path in the old application "
                        "data root");
}

}  // namespace

QString saveFailureText(const ZvCore::SaveFailure& why)
{
    using Kind = ZvCore::SaveFailure::Kind;
    switch (why.kind) {
    case Kind::None:
        break;
    case Kind::NotXmlCharacter:
        return ToolText::tr("the new application data root holds %1, which no XML document can hold")
            .arg(codePointName(why.character));
    case Kind::EncodingCannotHold:
        return ToolText::tr("its encoding %1 cannot hold %2 of the new application data root")
            .arg(why.encoding, codePointName(why.character));
    case Kind::DocumentType:
        return ToolText::tr("it can only be rewritten as a whole, which would lose its document type");
    case Kind::DeepElements:
        return ToolText::tr("it can only be rewritten as a whole, and its elements lie too deep for that");
    case Kind::NotReadBack:
        return ToolText::tr("it would not read back as intended once rewritten");
    case Kind::NamesOldRoot:
        return oldRootPlaceText(why.place);
    case Kind::NotRead:
        if (why.error == 0)
            return ToolText::tr("it cannot be read");
        return ToolText::tr("it cannot be read: %1").arg(Talmero::FileSupport::errorText(why.error));
    case Kind::NotWritten:
        if (why.error == 0)
            return ToolText::tr("it cannot be written");
        return ToolText::tr("it cannot be written: %1").arg(Talmero::FileSupport::errorText(why.error));
    }
    return QString();
}

namespace {

// Why a document named by its path in the old root could not be rewritten: what could not be
// written is its copy.
QString documentFailureText(const ZvCore::SaveFailure& why)
{
    if (why.kind == ZvCore::SaveFailure::Kind::NotRead) {
        if (why.error == 0)
            return ToolText::tr("its copy cannot be read");
        return ToolText::tr("its copy cannot be read: %1").arg(Talmero::FileSupport::errorText(why.error));
    }
    if (why.kind != ZvCore::SaveFailure::Kind::NotWritten)
        return saveFailureText(why);
    if (why.error == 0)
        return ToolText::tr("its copy cannot be written");
    return ToolText::tr("its copy cannot be written: %1").arg(Talmero::FileSupport::errorText(why.error));
}

}  // namespace

QString unwrittenDocumentsText(const UnwrittenDocuments& documents)
{
    // Only those the message shows are put into words.
    QStringList named;
    for (const UnwrittenDocument& document : documents) {
        named << (named.size() < itemsShown()
                      ? QStringLiteral("'%1' (%2)").arg(document.path, documentFailureText(document.why))
                      : QString());
    }
    return ToolText::tr("%1 documents cannot be rewritten: %2").arg(QString::number(documents.size()), firstFew(named));
}
