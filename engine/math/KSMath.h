#pragma once
// The geometry and math library: 16-byte aligned vectors, row-vector 4x4
// matrices and shape records, with the stateless functions between them
// (overlap tests, contact finds and moving-sphere finds, distances, box
// members, orthonormalisation, point fitting, frustum geometry), the game's
// matrix builders and its Mersenne-twister generator.
// Nothing here allocates or keeps state; it stands on the C runtime and the
// engine panic alone.
#include "engine/math/KSGaussPointsFit.h"
#include "engine/math/KSIDist.h"
#include "engine/math/KSIIntersection.h"
#include "engine/math/KSIVecUtil.h"
#include "engine/math/KSMatrix44.h"
#include "engine/math/KSMatrixBuilders.h"
#include "engine/math/KSMersenneTwister.h"
#include "engine/math/KSPlacementRecord.h"
#include "engine/math/KSScalarMath.h"
#include "engine/math/KSShapes.h"
#include "engine/math/KSVector.h"
