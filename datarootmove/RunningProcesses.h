#pragma once

#include <QString>
#include <QStringList>

// The running processes of the product family ("Brivel") or of one program name, as entries
// "name (pid)" ("fragment - node (pid)" for the product's node services), sorted ignoring case.
// Throws std::runtime_error when the process table cannot be read.
QStringList getRunningProcesses(const QString& name);
