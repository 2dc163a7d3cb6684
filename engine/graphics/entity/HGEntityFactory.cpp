// This file implements the entity factory's way to its system.
#include "engine/graphics/entity/HGEntityFactory.h"

#include "engine/graphics/system/HGSystemHolder.h"

namespace KSHG {

HGSystem* HGEntityFactory::GetSystem() const { return holder_->GetSystem(); }

} // namespace KSHG
