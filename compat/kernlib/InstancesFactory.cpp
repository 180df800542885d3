// Implements the factory slot and the plain factory.
#include "InstancesFactory.h"

#include "BaseFileHandler.h"

namespace ZvCore {

BaseInstancesFactory* BaseInstancesFactory::mInstance = nullptr;

BaseFileHandler* SimpleInstancesFactory::createFileHandler() const
{
    return new BaseFileHandler();
}

void SimpleInstancesFactory::initialize()
{
    // One static factory lives for the process, so repeated calls install the same object.
    static SimpleInstancesFactory factory;
    BaseInstancesFactory::mInstance = &factory;
}

}  // namespace ZvCore
