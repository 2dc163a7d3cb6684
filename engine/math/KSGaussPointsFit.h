#pragma once
// Fits a Gaussian to a point set: the mean, the unit principal axes in
// ascending order of variance, and the variances (eigenvalues of the
// covariance). Flagged forms count a point only when its flag byte is 1. An
// empty set (no points, or none flagged) writes nothing.
#include "engine/math/KSVector.h"

namespace KSMT {

void KSGaussPointsFit(const KS_VECTOR2* points, unsigned int count, KS_VECTOR2& centre, KS_VECTOR2* axes,
                      KS_VECTOR2& variances);
void KSGaussPointsFit(const KS_VECTOR3* points, unsigned int count, KS_VECTOR3& centre, KS_VECTOR3* axes,
                      KS_VECTOR3& variances);
void KSGaussPointsFit(const KS_VECTOR3AL* points, unsigned int count, KS_VECTOR3AL& centre, KS_VECTOR3AL* axes,
                      KS_VECTOR3AL& variances);
void KSGaussPointsFit(const KS_VECTOR4AL* points, unsigned int count, KS_VECTOR4AL& centre, KS_VECTOR4AL* axes,
                      KS_VECTOR4AL& variances);

void KSGaussPointsFit(const KS_VECTOR2* points, const bool* valid, unsigned int count, KS_VECTOR2& centre,
                      KS_VECTOR2* axes, KS_VECTOR2& variances);
void KSGaussPointsFit(const KS_VECTOR3* points, const bool* valid, unsigned int count, KS_VECTOR3& centre,
                      KS_VECTOR3* axes, KS_VECTOR3& variances);
void KSGaussPointsFit(const KS_VECTOR3AL* points, const bool* valid, unsigned int count, KS_VECTOR3AL& centre,
                      KS_VECTOR3AL* axes, KS_VECTOR3AL& variances);
void KSGaussPointsFit(const KS_VECTOR4AL* points, const bool* valid, unsigned int count, KS_VECTOR4AL& centre,
                      KS_VECTOR4AL* axes, KS_VECTOR4AL& variances);

} // namespace KSMT
