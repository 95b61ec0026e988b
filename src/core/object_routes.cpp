/*
 * Keeps one process-wide pair of function pointers, replacing a null one with a stub, so that
 * callers can call through either without testing it.
 */
#include "core/object_routes.h"

#include <limits>

namespace {

double NoNumber(const RValue*) { return std::numeric_limits<double>::quiet_NaN(); }
bool NoText(QZObjectBase*, RValue*) { return false; }

ObjectRoutes g_routes{NoNumber, NoText};

}  // namespace

void Value_SetObjectRoutes(const ObjectRoutes& routes) {
  g_routes.toNumber = routes.toNumber ? routes.toNumber : NoNumber;
  g_routes.toText = routes.toText ? routes.toText : NoText;
}

const ObjectRoutes& Value_ObjectRoutes() { return g_routes; }
