/*
 * Holds the release in force, swapped by UseDravikRelease.
 */
#include "DravikRelease.h"

namespace {

const TDravikRelease* InForce = &DravikRelease104;

} // namespace

const TDravikRelease& DravikRelease()
{
    return *InForce;
}

void UseDravikRelease(const TDravikRelease& Release)
{
    InForce = &Release;
}
