#pragma once
// The engine's input layer: devices that read the platform's pads, keyboard
// and mouse (through the pad stand-in), merge them, run their mapping
// extensions and publish 128 virtual analog and 256 virtual digital keys per
// device for the game to read without a lock; the input manager that
// creates devices by id and hands controller identities to pads. Built on
// the kernel's allocators and locks and the runtime's reflection, settings
// and user preferences.
#include "engine/input/DynamicBitset.h"
#include "engine/input/KSUserInputDevice.h"
#include "engine/input/KSUserInputManagerImpl.h"
#include "engine/input/KSUserInputMapper.h"
#include "engine/input/UserInputExtension.h"
#include "engine/input/UserInputMapperSlot.h"
#include "engine/input/VirtualInputData.h"
#include "engine/input/VirtualMultiDevice.h"
