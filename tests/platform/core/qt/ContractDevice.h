#pragma once
// The backend's device under the canvas contract: Qt's raster device.
#include <memory>

#include "platform/qt/RasterDevice.h"

using TBackendDevice = TRasterDevice;
constexpr const char* BackendDeviceName = "Raster";

inline std::unique_ptr<TBackendDevice> MakeBackendDevice(int width, int height, TColor background)
{
    auto device = std::make_unique<TRasterDevice>(width, height);
    device->Clear(background);
    return device;
}
