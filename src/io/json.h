// JSON text and values: ds_maps (with the lists and maps nested in them under
// the list and map marks) to JSON text and back, through json-c values. Used
// by json_encode and json_decode, the secure map files and the script object
// runtime.
#pragma once

#include <cstdint>
#include <string>

struct RValue;
struct json_object;

// A new JSON value for a value (null where the value has no JSON form); the
// caller releases it with json_object_put. A list or map that is reached again
// inside itself becomes null, so a structure that holds itself cannot recurse.
json_object* Json_FromRValue(const RValue* value);
// Sets an empty or held value for null (undefined), booleans and numbers
// (reals) and strings; objects and arrays leave it as it was and give false.
bool Json_ToRValue(json_object* json, RValue* out);

// The printed form: "{ "a": 1.000000, "b": "x" }", "[ 1.000000 ]", "{ }".
std::string Json_Print(json_object* json);

// Replaces the text with the JSON of a map; false, the text untouched, when
// the id names no map.
bool Json_EncodeMap(int32_t mapId, std::string* text);
// A new map made from JSON object text, or -1 when the text does not parse
// or is not an object.
int32_t Json_DecodeToMap(const char* text);

// json_decode of a text: text that is not an object is wrapped as the value
// of the key "default" first. A new map id, or -1.
int32_t Json_DecodeText(const char* text);
// json_decode of a number: a map whose "default" is the number's text with
// two decimals.
int32_t Json_DecodeNumber(double number);
