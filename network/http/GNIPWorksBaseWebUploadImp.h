#pragma once

#include "network/core/GNIPWorksComponent.h"

// A component of the upload kind as the HTTP client sees it; it adds nothing to the component.
template <class T>
class GNIPWorksBaseWebUploadImp : public GNIPWorksComponent<T> {
};
