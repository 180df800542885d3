// Declares the factory of the framework's replaceable service objects and the plain factory that
// installs the standard file handler.

#pragma once

namespace ZvCore {

class BaseFileHandler;

// Makes the framework's replaceable service objects; one factory is installed per process.
class BaseInstancesFactory {
public:
    virtual ~BaseInstancesFactory() = default;
    virtual BaseFileHandler* createFileHandler() const = 0;

    // The installed factory; null until a factory's initialize() ran.
    static BaseInstancesFactory* mInstance;
};

// The plain factory, which makes the standard file handler.
class SimpleInstancesFactory : public BaseInstancesFactory {
public:
    BaseFileHandler* createFileHandler() const override;

    // Installs the plain factory as the process's factory.
    static void initialize();
};

}  // namespace ZvCore
