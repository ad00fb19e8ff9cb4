#pragma once
// The backend's device under the canvas contract: the GDI device.
#include <memory>

#include "platform/win32/GdiDevice.h"

using TBackendDevice = TGdiDevice;
constexpr const char* BackendDeviceName = "Gdi";

inline std::unique_ptr<TBackendDevice> MakeBackendDevice(int width, int height, TColor background)
{
    auto device = std::make_unique<TGdiDevice>(width, height);
    device->Clear(background);
    return device;
}
