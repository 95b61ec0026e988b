// What values need of objects, answered by the script object runtime: the
// number an object means and the text it shows as (script/script_startup.h),
// installed by App_Wire (app/wiring.cpp); until then an object means NaN and
// shows as no text.
#pragma once

struct RValue;
class QZObjectBase;

struct ObjectRoutes {
  // The number an object value means (its primitive value).
  double (*toNumber)(const RValue* object);
  // The object's own text (its toString) in result; false when it has none.
  bool (*toText)(QZObjectBase* object, RValue* result);
};
void Value_SetObjectRoutes(const ObjectRoutes& routes);
const ObjectRoutes& Value_ObjectRoutes();
