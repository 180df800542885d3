// Declares the one write of a settings store the move makes: through the atomic writer, so that the
// store's file keeps what it had besides its contents (owner, group, ACLs, other attributes, mode).
#pragma once

#include <QString>
#include <QVariant>

class QSettings;

// Sets `key` of `store` to `value` in the store's file: the bytes are what the store's own writer
// makes of the file with that change (it writes a private copy), and they replace the file through
// the atomic writer. The store then reads its file again. False, with the file as it was, when the
// file cannot be read or written (one its user may not write included); false also when the store
// does not read the value back.
bool writeStoreValue(QSettings& store, const QString& key, const QVariant& value);

// Whether writeStoreValue may replace the store's file, judged by what the replace needs rather than
// by the access bits alone: the folder lets the user put a sibling in and rename it over the file
// (writable and searchable, neither append-only nor immutable), and the file (where there is one) is
// the user's to write and one a rename may replace (neither append-only nor immutable; in a sticky
// folder the user's own or in the user's folder).
bool mayWriteStore(const QSettings& store);
