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

// Whether writeStoreValue may replace the store's file: the file (where there is one) and its folder
// are the user's to write, and the file is not immutable.
bool mayWriteStore(const QSettings& store);
