#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The running processes of the product family ("Brivel") or of one program name, as entries
// "name (pid)" ("fragment - node (pid)" for the product's node services), sorted ignoring case.
// Throws std::runtime_error when the process table cannot be read.
QStringList getRunningProcesses(const QString& name);
// The name that lists the programs of the product family.
extern const QString kProductFamily;

// Lists the running processes of a name: getRunningProcesses, or a stand-in.
using ProcessCheck = std::function<QStringList(const QString&)>;
