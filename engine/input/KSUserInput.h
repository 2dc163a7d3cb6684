#pragma once
// The engine's input layer: devices that read the platform's pads, keyboard
// and mouse (through the pad stand-in), merge them, run their mapping
// extensions and publish 128 virtual analog and 256 virtual digital keys per
// device for the game to read without a lock; the input manager that
// creates devices by id and hands controller identities to pads; the
// mapping rules that turn physical keys into virtual ones, and the pad's
// rumble. Built on
// the kernel's allocators and locks and the runtime's reflection, settings
// and user preferences.
#include "engine/input/DirectInputDevices.h"
#include "engine/input/DynamicBitset.h"
#include "engine/input/KSUserInputDevice.h"
#include "engine/input/KSUserInputDeviceRumbleInterface.h"
#include "engine/input/KSUserInputManagerImpl.h"
#include "engine/input/KSUserInputMapper.h"
#include "engine/input/KSUserInputMappingContext.h"
#include "engine/input/KeyboardDevice.h"
#include "engine/input/MappingContextIterator.h"
#include "engine/input/MouseDevice.h"
#include "engine/input/PadDevice.h"
#include "engine/input/UserInputExtension.h"
#include "engine/input/UserInputMapperSlot.h"
#include "engine/input/VirtualInputData.h"
#include "engine/input/VirtualMultiDevice.h"
