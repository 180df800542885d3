// The fixture of the document tests: a temporary folder to write documents into, with the
// library's factory and shared file handler set up for each test.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "compat/kernlib/BaseFileHandler.h"
#include "compat/kernlib/InstancesFactory.h"

// The root the documents name before a move.
const QString kOldRoot = QStringLiteral("/old/root");

class DocumentFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ZvCore::SimpleInstancesFactory::initialize();
    }
    void TearDown() override { ZvCore::BaseFileHandler::setInstance(nullptr); }

    // Writes the file (replacing one of that name) and gives its path.
    QString write(const QString& name, const QByteArray& contents)
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        return file.fileName();
    }
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    QTemporaryDir folder;
};
