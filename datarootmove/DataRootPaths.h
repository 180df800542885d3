#pragma once

#include <QString>

// How a chosen new data root lies relative to the current one.
enum class RootRelation { Apart, Same, Inside, Contains };

// Compares the two absolute folder paths by whole components, both as written (cleaned) and with
// symbolic links resolved, so that a link cannot hide that one root lies within the other.
RootRelation relationOfRoots(const QString& newRoot, const QString& oldRoot);
