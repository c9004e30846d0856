// Only the names a host looks up are visible outside the library; everything
// else is hidden by the build's default visibility.
#pragma once

#define SDC_EXPORT extern "C" __attribute__((visibility("default")))
