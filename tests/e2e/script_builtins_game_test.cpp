// The built-in objects of JavaScript mode played in games on the runner: the
// global functions, JSON, Number and Math, Date, Array, String, the Error
// family, Object and Function, the tw object and the resource object.
// Results come back through show_debug_message in the -output log.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>
#include <vector>

#include "support/js_game.h"

namespace QZ_UNITY_ID {  // this file's own names (see qz_unity)

namespace {

using namespace jsgame;

// Plays one game whose room creation code is the given assembly. That text is always code entry 0
// and the entries of more follow it, so the first extra script is code 1 in the scripts JSON. With
// the defaults the game has no scripts at all.
Played PlayCode(const std::string& assembly, const std::vector<Code>& more = {}, const std::string& scripts = "[]") {
  JsGame game;
  game.code = {{"gml_RoomCC_rm_0_Create", assembly}};
  game.code.insert(game.code.end(), more.begin(), more.end());
  game.scripts = scripts;
  return Play(game);
}

// Gives the assembly text of array.join(separator), not a joined string: the joining happens in
// the played game.
std::string Join(const std::string& array, const std::string& separator) {
  return Method(array, "join", {Text(separator)});
}

// The helpers only append assembly to a string, and nothing runs until PlayCode. The order of the
// appended lines is therefore the order of the log, and the expected list has to follow it entry
// by entry.
TEST(ScriptBuiltinsGame, ParseIntAndParseFloatReadTheirTextsAndTheUriFunctionsThrow) {
  std::string a;
  // Leading blanks are skipped, then the sign, then the 0x prefix selects base 16: 1 * 16 + 15 =
  // 31, negated.
  a += Show(CallGlobal("parseInt", {Text("  -0x1F")}));
  // Radixes 37 and 1 lie just outside 2 to 36, so both calls give NaN although the digits are
  // readable.
  a += Show(CallGlobal("parseInt", {Text("12"), Real("37")}));
  a += Show(CallGlobal("parseInt", {Text("12"), Real("1")}));
  // The value is reduced to 32 bits: 4294967297 is 2^32 + 1, so 1 is left.
  a += Show(CallGlobal("parseInt", {Text("4294967297")}));
  // A prefix without a digit after it is no number, hence NaN and not 0.
  a += Show(CallGlobal("parseInt", {Text("0x")}));
  // In radix 36 the letter z is the digit 35, so the text reads as 35 * 36 + 1 = 1261.
  a += Show(CallGlobal("parseInt", {Text("z1"), Real("36")}));
  // Reading stops at the first character that cannot belong to the number: 3.5e2 gives 350 and the
  // x is dropped.
  a += Show(CallGlobal("parseFloat", {Text("3.5e2x")}));
  // The word Infinity and the overflowing 1e999 are both expected as NaN, not as an infinity.
  a += Show(CallGlobal("parseFloat", {Text("Infinity")}));
  a += Show(CallGlobal("parseFloat", {Text("1e999")}));
  a += Show(CallGlobal("parseFloat", {Text(" -.5")}));
  // These two exist as names but throw a ReferenceError when used. The first argument of
  // ShowThrown does not show up in the log; only the error's text does.
  a += ShowThrown("uri", CallGlobal("decodeURI", {Text("a")}));
  a += ShowThrown("regexp", New(Global("RegExp"), {Text("a")}));
  a += Show(CallGlobal("isNaN", {Text("x")}));
  const Played p = PlayCode(a);
  EXPECT_EQ(p.result.exitCode, 0) << p.result.out << p.result.err;
  const std::vector<std::string> expected = {
      "-31", "NaN", "NaN", "1", "NaN", "1261", "350", "NaN", "NaN", "-0.5",
      "ReferenceError: unimplemented function", "ReferenceError: unimplemented function", "true"};
  // The whole log is compared, so a missing, extra or swapped line fails the test as surely as a
  // wrong value.
  EXPECT_EQ(Lines(p.output), expected);
}

TEST(ScriptBuiltinsGame, JsonParseMakesObjectsAndStringifyWritesJsonCsText) {
  std::string a;
  const std::string json = Global("JSON");
  // Builds the call as text, so one lambda serves both the inputs that throw and those that give
  // an object.
  auto parse = [&](const std::string& text) { return Method(json, "parse", {Text(text)}); };
  // The position counts from 0: {"a":1} fills 0 to 6, which puts the stray x at 7. In the input
  // without a colon, two lines on, the 1 stands at 5.
  a += ShowThrown("trailing", parse("{\"a\":1}x"));
  a += ShowThrown("open", parse("{"));
  // A bare number is refused with the same message as the unclosed brace, while the bare string
  // further down is accepted.
  a += ShowThrown("bare", parse("5"));
  a += ShowThrown("broken", parse("{\"a\" 1}"));
  a += parse("{\"a\":1,\"b\":{\"c\":\"x\"},\"n\":null,\"l\":[1],\"t\":true}") + SetLocal("o");
  a += Show(Property(Local("o"), "a"));
  a += Show(Property(Property(Local("o"), "b"), "c"));
  // The member whose JSON value is null is not created at all, so hasOwnProperty answers false.
  a += Show(Method(Local("o"), "hasOwnProperty", {Text("n")}));
  // An array member is expected as 0, not as an array, and the true after it comes back as 1.
  a += Show(Property(Local("o"), "l"));
  a += Show(Property(Local("o"), "t"));
  a += Show(Method(Local("o"), "propertyIsEnumerable", {Text("a")}));
  // A trailing blank is no error; a top-level scalar converts as a member.
  a += Show(Property(parse("{\"k\":2} "), "k"));
  a += Show(parse("\"s\""));
  // stringify writes the enumerable own members only, in the order the
  // literal {s: "t", a: 1} names them.
  a += Real("1") + Text("a") + Text("t") + Text("s") + Call("@@NewObject@@", 4) + SetLocal("p");
  // In the @@NewObject@@ call above, each value is pushed before its name and the last pair goes
  // first. That is why a is pushed ahead of s for an object that lists s first.
  a += Show(Method(json, "stringify", {Local("p")}));
  // Without an argument stringify returns undefined, and typeof is what makes that visible as
  // text.
  a += Show(Method(json, "stringify", {}) + Call("@@typeof@@", 1));
  const Played p = PlayCode(a);
  EXPECT_EQ(p.result.exitCode, 0) << p.result.out << p.result.err;

  // The expected text is made with json-c itself, so its spacing and number format need not be
  // spelled out here. The 1 is added as a double, because the script's number is a real.
  json_object* expectedObject = json_object_new_object();
  json_object_object_add(expectedObject, "s", json_object_new_string("t"));
  json_object_object_add(expectedObject, "a", json_object_new_double(1));
  const std::string stringified = json_object_to_json_string(expectedObject);
  // The text returned by json-c belongs to the object, so it has to be copied into stringified
  // before this release. The members were handed over to the object and go with it.
  json_object_put(expectedObject);
  const std::vector<std::string> expected = {
      "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 7 of input",
      "SyntaxError: JSON.parse - error parsing input data",
      "SyntaxError: JSON.parse - error parsing input data",
      "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 5 of input",
      "1", "x", "false", "0", "1", "1", "2", "s", stringified, "undefined"};
  EXPECT_EQ(Lines(p.output), expected);
}

TEST(ScriptBuiltinsGame, NumbersFormatInRadixesAndDigitsAndMathRoundsHalvesToEven) {
  std::string a;
  a += ShowThrown("radix", Method(Real("7"), "toString", {Real("1")}));
  a += Show(Method(Real("255"), "toString", {Real("16")}));
  // The sign is written apart from the digits: 255 is 11111111 in binary and the half is .1.
  a += Show(Method(Real("-255.5"), "toString", {Real("2")}));
  // One half is 4/8, so a single octal digit is enough: 0.4.
  a += Show(Method(Real("0.5"), "toString", {Real("8")}));
  // With a second argument the radix does not take effect: 10 in radix 16 would read a, but the
  // expected text is 10.
  a += Show(Method(Real("10"), "toString", {Real("16"), Real("0")}));
  // toPrecision counts significant digits and pads with zeros: 5 becomes 5.00 and 123 with five
  // digits becomes 123.00. The 0.5 below is not padded and stays 0.5.
  a += Show(Method(Real("5"), "toPrecision", {Real("3")}));
  a += Show(Method(Real("123"), "toPrecision", {Real("5")}));
  a += Show(Method(Real("0.5"), "toPrecision", {Real("3")}));
  // 21 digits is one above the limit of 20 and throws. The next line asks for 0 digits, which is
  // accepted and gives 1.
  a += ShowThrown("fixed", Method(Real("1"), "toFixed", {Real("21")}));
  a += Show(Method(Real("1"), "toFixed", {Real("0")}));
  // A number this large ignores the digit count and is written as 1e+21.
  a += Show(Method(Real("1e21"), "toFixed", {Real("2")}));
  // The exponent is written with at least two digits, hence 1.50e+00.
  a += Show(Method(Real("1.5"), "toExponential", {Real("2")}));
  const std::string math = Global("Math");
  // Ties go to the even neighbour: 0.5 to 0, 1.5 to 2 and -2.5 to -2. Rounding halves upwards
  // would give 1 for the first.
  a += Show(Method(math, "round", {Real("0.5")}));
  a += Show(Method(math, "round", {Real("1.5")}));
  a += Show(Method(math, "round", {Real("-2.5")}));
  // One NaN among the arguments makes the result NaN, wherever it stands. With no arguments, as in
  // the next line, max starts from -Infinity and stays there.
  a += Show(Method(math, "max", {Real("1"), Real("NaN"), Real("3")}));
  a += Show(Method(math, "max", {}));
  // A negative base with a fractional exponent has no real result here, so the cube root of -8 is
  // NaN and not -2. Raising NaN to the power 0 still gives 1.
  a += Show(Method(math, "pow", {Real("-8"), Real("0.3333333333333333")}));
  a += Show(Method(math, "pow", {Real("NaN"), Real("0")}));
  // Number.prototype.toString refuses a Boolean object.
  a += ShowThrown("bool", Method(Property(Property(Global("Number"), "prototype"), "toString"), "call",
                                 {New(Global("Boolean"), {Real("1")})}));
  a += Show(Method(New(Global("Boolean"), {Real("0")}), "toString", {}));
  const Played p = PlayCode(a);
  EXPECT_EQ(p.result.exitCode, 0) << p.result.out << p.result.err;
  const std::vector<std::string> expected = {
      "RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive.",
      "ff", "-11111111.1", "0.4", "10", "5.00", "123.00", "0.5",
      "RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20", "1", "1e+21", "1.50e+00",
      "0", "2", "-2", "NaN", "-Infinity", "NaN", "1",
      "TypeError: Cannot use Number.prototype.toString on an object which is not of type Number.", "false"};
  EXPECT_EQ(Lines(p.output), expected);
}

TEST(ScriptBuiltinsGame, DatesWriteIsoTextAndTheirOtherMethodsAreUnimplemented) {
  std::string a;
  const std::string date = Global("Date");
  a += Show(Method(New(date, {Real("0")}), "toISOString", {}));
  // One millisecond before the epoch has to borrow from the previous day and year. Cutting towards
  // zero instead of rounding down would get the date or the milliseconds wrong.
  a += Show(Method(New(date, {Real("-1")}), "toISOString", {}));
  // 86399999 is the last millisecond of the first day, one short of 24 * 60 * 60 * 1000.
  a += Show(Method(New(date, {Real("86399999")}), "toISOString", {}));
  // The offset is subtracted to reach UTC: 10:00 at +02:00 is 08:00Z, and the fraction .500 is
  // kept.
  a += Show(Method(New(date, {Text("2016-07-01T10:00:00.500+02:00")}), "toISOString", {}));
  // A date without a time is midnight UTC: 16983 days after the epoch, times 86400000, gives
  // 1467331200000.
  a += Show(Method(date, "parse", {Text("2016-07-01")}));
  a += ShowThrown("gettime", Method(New(date, {Real("0")}), "getTime", {}));
  // A time that is no time, or beyond the clipped range, has no text.
  const std::string toIso = Property(Property(date, "prototype"), "toISOString");
  a += ShowThrown("nan", Method(toIso, "call", {New(Global("Number"), {Real("NaN")})}));
  // The range ends at 8640000000000000 milliseconds, which is 100 million days, so this value is
  // one past it.
  a += ShowThrown("far", Method(New(date, {Real("8640000000000001")}), "toISOString", {}));
  // toISOString taken from the prototype also accepts a Number object and reads its value as
  // milliseconds, so 1000 is one second after the epoch. The NaN case above relies on the same
  // thing.
  a += Show(Method(toIso, "call", {New(Global("Number"), {Real("1000")})}));
  const Played p = PlayCode(a);
  EXPECT_EQ(p.result.exitCode, 0) << p.result.out << p.result.err;
  const std::vector<std::string> expected = {
      "1970-01-01T00:00:00.000Z", "1969-12-31T23:59:59.999Z", "1970-01-01T23:59:59.999Z",
      "2016-07-01T08:00:00.500Z", "1467331200000", "ReferenceError: unimplemented function",
      "RangeError: NoMessage", "RangeError: NoMessage", "1970-01-01T00:00:01.000Z"};
  EXPECT_EQ(Lines(p.output), expected);
}

TEST(ScriptBuiltinsGame, ArraysJoinSortConcatAndConstructWithHoles) {
  std::string a;
  const std::string array = Global("Array");
  // [1, hole, 3]
  a += New(array, {Real("3")}) + SetLocal("h");
  a += SetElement(Local("h"), Real("0"), Real("1"));
  a += SetElement(Local("h"), Real("2"), Real("3"));
  // The hole vanishes together with its separator, giving 1,3 and not 1,,3.
  a += Show(Method(Local("h"), "join", {}));
  // Without a compare function the elements are ordered as text, so 10 comes before 9.
  a += Show(Join(Method(ArrayOf({Real("10"), Real("9"), Real("1")}), "sort", {}), " "));
  // [1, 2].concat(3, [4, hole, 5])
  a += New(array, {Real("3")}) + SetLocal("g");
  a += SetElement(Local("g"), Real("0"), Real("4"));
  a += SetElement(Local("g"), Real("2"), Real("5"));
  a += Method(ArrayOf({Real("1"), Real("2")}), "concat", {Real("3"), Local("g")}) + SetLocal("c");
  a += Show(Join(Local("c"), " "));
  // The hole in g is not carried over: two elements, the 3, and the 4 and 5 from g make a length
  // of 5, not 6.
  a += Show(Property(Local("c"), "length"));
  // The 3 went in as a number, yet the element is expected to be a string.
  a += Show(Element(Local("c"), Real("2")) + Call("@@typeof@@", 1));
  // new Array(3): three holes.
  a += New(array, {Real("3")}) + SetLocal("n");
  a += Show(Property(Local("n"), "length"));
  // The length is 3 but index 1 was never written, so there is no own property for it.
  a += Show(Method(Local("n"), "hasOwnProperty", {Text("1")}));
  a += ShowThrown("negative", New(array, {Real("-1")}));
  // A single number is a length, but two or more arguments become the elements themselves.
  a += Show(Join(New(array, {Real("1"), Real("2")}), "+"));
  // push, pop, reverse, splice and slice
  a += ArrayOf({Real("1"), Real("2"), Real("3"), Real("4"), Real("5")}) + SetLocal("s");
  // push returns the new length, 6, and the pop after it returns the element 6. The two equal log
  // lines mean different things, and s is back to five elements.
  a += Show(Method(Local("s"), "push", {Real("6")}));
  a += Show(Method(Local("s"), "pop", {}));
  // Starting at index 1, two elements are removed and three put in. splice returns the removed 2
  // 3; the array, shown next, has become 1 a b c 4 5.
  a += Show(Join(Method(Local("s"), "splice", {Real("1"), Real("2"), Text("a"), Text("b"), Text("c")}), " "));
  a += Show(Join(Local("s"), " "));
  // reverse turns s around to 5 4 c b a 1, and slice(-2) takes the last two.
  a += Show(Join(Method(Method(Local("s"), "reverse", {}), "slice", {Real("-2")}), " "));
  // An undefined element joins as empty text and keeps both its separators, unlike the hole at the
  // top of this test.
  a += Show(Method(ArrayOf({Text("x"), Undefined(), Real("1")}), "join", {Text("-")}));
  const Played p = PlayCode(a);
  EXPECT_EQ(p.result.exitCode, 0) << p.result.out << p.result.err;
  const std::vector<std::string> expected = {
      "1,3", "1 10 9", "1 2 3 4 5", "5", "string", "3", "false", "RangeError: Invalid array length", "1+2",
      "6", "6", "2 3", "1 a b c 4 5", "a 1", "x--1"};
  EXPECT_EQ(Lines(p.output), expected);
}

TEST(ScriptBuiltinsGame, ASortWhoseCompareFunctionEmptiesTheArrayEndsCleanly) {
  std::string a;
  // arr is a global because the compare script has to reach the same array from its own call; a
  // local of the creation code would not be visible there.
  a += ArrayOf({Real("5"), Real("3"), Text("x"), Real("9"), Real("1"), Real("7")}) + SetGlobal("arr");
  a += "push.i 100000\nconv.i.v\n" + Call("@@script_ref@@", 1) + SetLocal("cmp");
  // Both the value sort returns and arr itself must have length 0. The elements being sorted are
  // not written back into an array that the compare function has emptied.
  a += Show(Method(Global("arr"), "sort", {Local("cmp")}) + Property("", "length"));
  a += Show(Property(Global("arr"), "length"));
  // A callback that pushes does not extend the walk; one that empties the
  // array sees holes after it.
  a += ArrayOf({Real("1"), Real("2"), Real("3")}) + SetGlobal("arr");
  a += "push.i 100001\nconv.i.v\n" + Call("@@script_ref@@", 1) + SetLocal("grow");
  // The number of steps is fixed when the walk starts: three visits push 1, 2 and 3 once more,
  // giving 1 2 3 1 2 3. A walk that followed the growing length would not end. The popz.v drops
  // the result of forEach, which nobody reads.
  a += Method(Global("arr"), "forEach", {Local("grow")}) + "popz.v\n";
  a += Show(Join(Global("arr"), " "));
  a += Show(Method(ArrayOf({Real("1"), Real("2"), Real("3")}), "reduce",
                   {"push.i 100002\nconv.i.v\n" + Call("@@script_ref@@", 1)}));
  // With no elements and no starting value reduce has nothing to return, so it throws.
  a += ShowThrown("empty", Method(ArrayOf({}), "reduce", {"push.i 100002\nconv.i.v\n" + Call("@@script_ref@@", 1)}));
  // Sorting with a compare function that subtracts: holes go last.
  a += New(Global("Array"), {Real("4")}) + SetLocal("sparse");
  a += SetElement(Local("sparse"), Real("0"), Real("3"));
  a += SetElement(Local("sparse"), Real("2"), Real("1"));
  // sparse is [3, hole, 1, hole]. Sorted, it is 1, 3 and two holes, so index 2, which held a value
  // before, must no longer be an own property.
  a += Method(Local("sparse"), "sort", {"push.i 100003\nconv.i.v\n" + Call("@@script_ref@@", 1)}) + "popz.v\n";
  a += Show(Element(Local("sparse"), Real("0")));
  a += Show(Element(Local("sparse"), Real("1")));
  a += Show(Method(Local("sparse"), "hasOwnProperty", {Text("2")}));
  // A compare function that throws at its third call stops the sort there.
  a += Real("0") + SetGlobal("calls");
  // Sorting five elements takes at least four comparisons, so the third call is sure to come. The
  // handler joins the thrown text and the counter: "stop after 3" proves that no comparison ran
  // after the throw.
  a += TryCatch("thrower",
                Method(ArrayOf({Real("5"), Real("4"), Real("3"), Real("2"), Real("1")}), "sort",
                       {"push.i 100004\nconv.i.v\n" + Call("@@script_ref@@", 1)}) +
                    "popz.v\n",
                Show(Local("e") + Text(" after ") + "add.v.v mode=1\n" + Global("calls") + "add.v.v mode=1\n"));
  // The order matters: the first script here is code entry 1 and is reached by the reference
  // 100000, the next by 100001, and so on. A script added in the middle shifts both numbers. The
  // last field is the number of arguments, which the code reads through scope=-13.
  const std::vector<Code> scripts = {
      // function (x, y) { arr.length = 0; return 1; }
      {"gml_Script_scr_empty", SetProperty(Global("arr"), "length", Real("0")) + Real("1") + "ret.v\n", 2},
      // function (x) { arr.push(x); }
      {"gml_Script_scr_grow", Method(Global("arr"), "push", {"push.v 0 scope=-13\n"}) + "popz.v\nexit.i\n", 1},
      // function (s, x) { return s + x; }
      {"gml_Script_scr_sum", "push.v 0 scope=-13\npush.v 1 scope=-13\nadd.v.v mode=1\nret.v\n", 2},
      // function (x, y) { return x - y; }
      {"gml_Script_scr_sub", "push.v 0 scope=-13\npush.v 1 scope=-13\nsub.v.v mode=1\nret.v\n", 2},
      // function (x, y) { if (++calls == 3) throw "stop"; return x - y; }
      {"gml_Script_scr_throw",
       Global("calls") + Real("1") + "add.v.v mode=1\n" + SetGlobal("calls") + Global("calls") + Real("3") +
           "set.v.v cmp=12\nbf go\n" + Throw(Text("stop")) + "go:\npush.v 0 scope=-13\npush.v 1 scope=-13\n"
           "sub.v.v mode=1\nret.v\n",
       2},
  };
  // The list must name the scripts in the order of the vector above, with code counted from 1
  // because entry 0 is the creation code.
  const Played p = PlayCode(a, scripts,
                            R"([{"name": "scr_empty", "code": 1}, {"name": "scr_grow", "code": 2},
                                {"name": "scr_sum", "code": 3}, {"name": "scr_sub", "code": 4},
                                {"name": "scr_throw", "code": 5}])");
  EXPECT_EQ(p.result.exitCode, 0) << p.result.out << p.result.err;
  const std::vector<std::string> expected = {"0",     "0", "1 2 3 1 2 3", "6", "TypeError: NoMessage", "1", "3",
                                             "false", "stop after 3"};
  EXPECT_EQ(Lines(p.output), expected);
}

TEST(ScriptBuiltinsGame, StringsCountUtf16UnitsAndSplitAndReplaceOnBytes) {
  std::string a;
  // Past the end, charAt gives empty text and charCodeAt gives 0, not NaN.
  a += Show(Method(Text("abc"), "charAt", {Real("5")}));
  a += Show(Method(Text("abc"), "charCodeAt", {Real("5")}));
  // 55357 and 56832 are the surrogates D83D and DE00. They must be joined into the one character
  // U+1F600, four bytes in UTF-8, while length in the next line still counts two units.
  a += Show(Method(Global("String"), "fromCharCode", {Real("55357"), Real("56832")}));
  a += Show(Property(Method(Global("String"), "fromCharCode", {Real("55357"), Real("56832")}), "length"));
  // The text ends at the zero character, so the B after it is lost.
  a += Show(Method(Global("String"), "fromCharCode", {Real("65"), Real("0"), Real("66")}));
  // The empty piece between the two commas counts, which makes four. A limit of 2, in the next
  // line, keeps the first two pieces.
  a += Show(Property(Method(Text("a,b,,c"), "split", {Text(",")}), "length"));
  a += Show(Join(Method(Text("a,b,,c"), "split", {Text(","), Real("2")}), "|"));
  a += Show(Join(Method(Text("abc"), "split", {Text("")}), "|"));
  // $& stands for the matched text, so b is replaced by [bb]. A text pattern has no groups, so $1
  // in the next line is left as written.
  a += Show(Method(Text("abc"), "replace", {Text("b"), Text("[$&$&]")}));
  a += Show(Method(Text("abc"), "replace", {Text("b"), Text("$1")}));
  a += Show(Method(Text("abc"), "replace", {Text("x"), Text("y")}));
  a += Show(Method(Text("abcabc"), "lastIndexOf", {Text("bc")}));
  // Negative ends count from the end of the text: -3 and -1 become 3 and 5, which gives de.
  // substring, in the next line, swaps its ends when the first is larger: 1 to 4, or bcd.
  a += Show(Method(Text("abcdef"), "slice", {Real("-3"), Real("-1")}));
  a += Show(Method(Text("abcdef"), "substring", {Real("4"), Real("1")}));
  // Letters outside ASCII change case too, so a conversion byte by byte would fail these two
  // lines.
  a += Show(Method(Text("Déjà vu"), "toUpperCase", {}));
  a += Show(Method(Text("ÀÉ"), "toLowerCase", {}));
  // The brackets make blanks left at either end visible; the blank inside must stay.
  a += Show(Text("[") + Method(Text("  x y  "), "trim", {}) + "add.v.v mode=1\n" + Text("]") + "add.v.v mode=1\n");
  // A String object enumerates its indexes.
  a += New(Global("String"), {Text("ab")}) + SetLocal("so");
  // Only the indexes are listed: length can be read, as shown below, but is not enumerable.
  a += Show(Join(Method(Global("Object"), "keys", {Local("so")}), ","));
  a += Show(Element(Local("so"), Text("1")));
  a += Show(Property(Local("so"), "length"));
  const Played p = PlayCode(a);
  EXPECT_EQ(p.result.exitCode, 0) << p.result.out << p.result.err;
  const std::vector<std::string> expected = {
      "", "0", "\xF0\x9F\x98\x80", "2", "A", "4", "a|b", "a|b|c", "a[bb]c", "a$1c", "abc", "4", "de", "bcd",
      "DÉJÀ VU", "àé", "[x y]", "0,1", "b", "2"};
  EXPECT_EQ(Lines(p.output), expected);
}

TEST(ScriptBuiltinsGame, ErrorsConvertToNameAndMessageAndEachTypeHasItsOwnToString) {
  std::string a;
  a += Show(New(Global("TypeError"), {Text("bad")}));
  // An error's name and message are read-only: a write changes nothing.
  a += New(Global("Error"), {Text("bad")}) + SetLocal("e1");
  a += SetProperty(Local("e1"), "name", Text("Other"));
  a += Show(Local("e1"));
  // With no message the text is the name alone, without the colon.
  a += Show(New(Global("RangeError"), {}));
  const std::string rangeProto = Property(Global("RangeError"), "prototype");
  a += Show(Method(rangeProto, "hasOwnProperty", {Text("toString")}));
  // Expects 0: the two toString functions are different objects, so RangeError does not merely
  // inherit the one from Error.
  a += ShowCompare(Property(rangeProto, "toString"), Property(Property(Global("Error"), "prototype"), "toString"), 14);
  // A plain object is no error, so calling Error's toString on it throws a TypeError.
  a += ShowThrown("plain", Method(Property(Property(Global("Error"), "prototype"), "toString"), "call",
                                  {Call("@@NewObject@@", 0)}));
  // The value is pushed first and the constructor second. A TypeError also counts as an Error,
  // through its prototype chain.
  a += Show(New(Global("TypeError"), {Text("x")}) + Global("Error") + Call("@@instanceof@@", 2));
  const Played p = PlayCode(a);
  EXPECT_EQ(p.result.exitCode, 0) << p.result.out << p.result.err;
  const std::vector<std::string> expected = {"TypeError: bad", "Error: bad", "RangeError",
                                             "true", "0", "TypeError: NoMessage", "true"};
  EXPECT_EQ(Lines(p.output), expected);
}

TEST(ScriptBuiltinsGame, ObjectFunctionsListDescribeAndCreateAndApplyChecksItsArguments) {
  std::string a;
  const std::string object = Global("Object");
  a += Real("1") + Text("shown") + Call("@@NewObject@@", 2) + SetLocal("o");
  // Object.defineProperty(o, "hidden", {value: 2, writable: true})
  a += Method(object, "defineProperty",
              {Local("o"), Text("hidden"), Real("1") + Text("writable") + Real("2") + Text("value") +
                                               Call("@@NewObject@@", 4)}) +
       "popz.v\n";
  // The descriptor of hidden leaves out enumerable, which then defaults to false. So keys counts
  // 1, getOwnPropertyNames counts 2, and the property can still be read by name.
  a += Show(Property(Method(object, "keys", {Local("o")}), "length"));
  a += Show(Property(Method(object, "getOwnPropertyNames", {Local("o")}), "length"));
  a += Show(Property(Local("o"), "hidden"));
  a += Show(Property(Method(object, "getOwnPropertyDescriptor", {Local("o"), Text("hidden")}), "enumerable"));
  // Object.create(p, {x: {value: 5, enumerable: true}})
  a += Real("7") + Text("inherited") + Call("@@NewObject@@", 2) + SetLocal("p");
  // The inner object is pushed as the value for the name x, so q is a map from property names to
  // descriptors, the form that Object.create takes as its second argument.
  a += Real("1") + Text("enumerable") + Real("5") + Text("value") + Call("@@NewObject@@", 4) + Text("x") +
       Call("@@NewObject@@", 2) + SetLocal("q");
  a += Method(object, "create", {Local("p"), Local("q")}) + SetLocal("c");
  a += ShowCompare(Method(object, "getPrototypeOf", {Local("c")}), Local("p"), 14);
  a += Show(Property(Local("c"), "x"));
  // c has no inherited of its own, so the 7 comes from p. In the other direction p gains nothing:
  // x belongs to c alone.
  a += Show(Property(Local("c"), "inherited"));
  a += Show(Method(Local("p"), "hasOwnProperty", {Text("x")}));
  // freeze: writes are refused, the object is frozen.
  a += Method(object, "freeze", {Local("o")}) + "popz.v\n";
  // The write is dropped without an error: the script runs on, and shown still reads 1.
  a += SetProperty(Local("o"), "shown", Real("9"));
  a += Show(Property(Local("o"), "shown"));
  a += Show(Method(object, "isFrozen", {Local("o")}));
  // apply and call
  const std::string max = Property(Global("Math"), "max");
  a += Show(Method(max, "apply", {Undefined(), ArrayOf({Real("4"), Real("8"), Real("2")})}));
  a += Show(Method(max, "call", {Undefined(), Real("4"), Real("5")}));
  // An object without a length counts as an empty argument list, so max gives -Infinity as it does
  // when called with nothing. A number in that place, in the next line, throws instead.
  a += Show(Method(max, "apply", {Undefined(), Call("@@NewObject@@", 0)}));
  a += ShowThrown("apply", Method(max, "apply", {Undefined(), Real("3")}));
  a += Show(Method(max, "toString", {}));
  // The call on Function.prototype is put in front of the rest, so its TypeError is the first
  // expected line. The same method on a real function, at the end of a, gives a text.
  const Played p = PlayCode(ShowThrown("fproto", Method(Property(Global("Function"), "prototype"), "toString", {})) + a);
  EXPECT_EQ(p.result.exitCode, 0) << p.result.out << p.result.err;
  const std::vector<std::string> expected = {"TypeError: NoMessage", "1", "2", "2", "false", "1", "5", "7", "false",
                                             "1", "true", "8", "5", "-Infinity",
                                             "TypeError: Second argument to Function.prototype.apply is not an object",
                                             "function () {}"};
  EXPECT_EQ(Lines(p.output), expected);
}

TEST(ScriptBuiltinsGame, BareBuiltinNamesResolveThroughTheTwObjectAndGlobalIsTheGlobalObject) {
  std::string a;
  // Expects 1: the bare name and the property of tw are one and the same function, not two
  // wrappers.
  a += ShowCompare(Global("show_debug_message"), Property(Global("tw"), "show_debug_message"), 14);
  // This line of the log is written by the call itself; its return value is dropped.
  a += CallGlobal("show_debug_message", {Text("through tw")}) + "popz.v\n";
  a += ShowCompare(Property(Global("global"), "global"), Call("@@GlobalScope@@", 0), 14);
  a += Show(Property(Global("global"), "tw") + Call("@@typeof@@", 1));
  a += Show(Global("vk_enter"));
  a += Show(Global("room_speed"));
  a += Show(Property(Global("Math"), "PI"));
  const Played p = PlayCode(a);
  EXPECT_EQ(p.result.exitCode, 0) << p.result.out << p.result.err;
  const std::vector<std::string> expected = {"1", "through tw", "1", "object", "13", "30",
                                             "3.141592653589793"};
  EXPECT_EQ(Lines(p.output), expected);
}

TEST(ScriptBuiltinsGame, TheResourceObjectMapsEveryResourceNameToItsIndex) {
  JsGame game;
  // The text starts with a comma because it is inserted after the chunks the recipe already has.
  // The null between the sounds takes up index 1, so snd_c is expected at 2.
  game.extraChunks = R"(,
{"tag": "OPTN", "new_audio": true},
{"tag": "SOND", "sounds": [{"name": "snd_a", "audio": -1}, null, {"name": "snd_c", "audio": -1}]},
{"tag": "SPRT", "sprites": [{"name": "spr_a", "frames": [{"width": 2, "height": 2}]}]},
{"tag": "BGND", "backgrounds": [{"name": "bg_a", "image": {"width": 2, "height": 2}}]},
{"tag": "PATH", "paths": [{"name": "pth_a", "points": [[0, 0], [1, 1]]}, {"name": "pth_b", "points": [[0, 0], [1, 1]]}]},
{"tag": "FONT", "fonts": [{"name": "fnt_a"}, {"name": "fnt_b"}]},
{"tag": "TMLN", "timelines": [{"name": "tl_a", "moments": []}]},
{"tag": "OBJT", "objects": [{"name": "obj_a"}, {"name": "obj_b"}, {"name": "shared"}]},
{"tag": "SHDR", "shaders": [{"name": "sh_a", "vertex": "", "pixel": ""}, {"name": "sh_b", "vertex": "", "pixel": ""},
                            {"name": "shared", "vertex": "", "pixel": ""}]})";
  std::string a;
  for (const char* name :
       {"obj_b", "spr_a", "snd_a", "snd_c", "bg_a", "pth_b", "fnt_b", "tl_a", "scr_a", "rm", "sh_a", "shared"}) {
    // Puts the name in front of the index, so a wrong line in the log tells which resource it
    // belongs to.
    a += Show(Text(std::string(name) + " ") + Property(Global("resource"), name) + "add.v.v mode=1\n");
  }
  // A name that no resource bears is undefined, not -1 or an error.
  a += Show(Property(Global("resource"), "nothing") + Call("@@typeof@@", 1));
  game.code = {{"gml_RoomCC_rm_0_Create", a}, {"gml_Script_scr_a", "exit.i\n"}};
  game.scripts = R"([{"name": "scr_a", "code": 1}])";
  // Rooms come after objects, shaders after rooms: a name that several kinds
  // share keeps the index of the last kind.
  std::string recipe = game.Recipe();
  const std::string rooms = R"({"name": "rm", "creation_code": 0})";
  // The searched text must match the output of Recipe letter for letter: otherwise find returns
  // npos and replace throws std::out_of_range. The added room has index 1 and the shader of that
  // name 2, so "shared 2" shows that the shader replaced the room.
  recipe.replace(recipe.find(rooms), rooms.size(), rooms + R"(, {"name": "shared"})");
  RunFolder run;
  // The steps are done by hand here because the recipe is changed after Recipe has made it.
  WriteFileBytes(run / "recipe.json", recipe);
  const RunResult made = run.Run(QZ_MKGAME_PATH, {.args = {"recipe.json", "game.win"}});
  // This is an assertion and not an expectation: without a built game.win, running the game would
  // only add misleading failures.
  ASSERT_EQ(made.exitCode, 0) << made.err << "\n" << recipe;
  const RunResult played = run.Run(QZ_RUNNER_PATH, {.args = {"-game", "game.win", "-headless", "-noaudio",
                                                             "-output", "o.txt"}});
  EXPECT_EQ(played.exitCode, 0) << played.out << played.err;
  const std::vector<std::string> expected = {"obj_b 1", "spr_a 0", "snd_a 0", "snd_c 2", "bg_a 0", "pth_b 1",
                                             "fnt_b 1", "tl_a 0",  "scr_a 0", "rm 0",    "sh_a 0",   "shared 2",
                                             "undefined"};
  EXPECT_EQ(Lines(ReadFileText(run / "o.txt")), expected);
}

// An instance of a JavaScript-mode game shows its built-in variables as
// enumerable accessor properties: reads and writes reach its fields, and the
// global names stay on the tw object. The getter of a built-in variable is a
// function object without a script or native entry, so typeof calls it an
// object.
TEST(ScriptBuiltinsGame, InstancesShowTheirBuiltinVariablesAsAccessorProperties) {
  JsGame game;
  // The create event names code entry 1, so in game.code the object's code must come right after
  // the room's.
  game.extraChunks = R"(,
{"tag": "OBJT", "objects": [{"name": "obj_a", "events": {"create": 1}}]})";
  const std::string self = Call("@@This@@", 0);
  std::string a;
  a += Show(Property(self, "x"));
  a += Show(Property(self, "y"));
  // The write has to reach the instance's motion and not just store a value under the name:
  // hspeed, read next, must have followed it to 2.
  a += SetProperty(self, "speed", Real("2"));
  a += Show(Property(self, "hspeed"));
  auto descriptor = [&](const char* name) {
    return Method(Global("Object"), "getOwnPropertyDescriptor", {self, Text(name)});
  };
  a += Show(Property(descriptor("x"), "enumerable"));
  a += Show(Property(descriptor("x"), "configurable"));
  // An accessor descriptor carries get and set in place of value and writable, so the missing
  // writable marks depth as an accessor.
  a += Show(Method(descriptor("depth"), "hasOwnProperty", {Text("writable")}));
  a += Show(Property(descriptor("depth"), "get") + Call("@@typeof@@", 1));
  // room_speed belongs to the game and not to an instance, so the instance has no descriptor for
  // it.
  a += Show(descriptor("room_speed") + Call("@@typeof@@", 1));
  // The room's own code does nothing; the tested code runs in the create event, where @@This@@ is
  // the instance.
  game.code = {{"gml_RoomCC_rm_0_Create", "exit.i\n"}, {"gml_Object_obj_a_Create_0", a}};
  std::string recipe = game.Recipe();
  const std::string rooms = R"({"name": "rm", "creation_code": 0})";
  // Places one instance of object 0 in the room. Without it the create event would not run and the
  // log would stay empty. Its position, 5 and 7, is what the first two log lines read back.
  recipe.replace(recipe.find(rooms), rooms.size(),
                 R"({"name": "rm", "creation_code": 0, "instances": [{"x": 5, "y": 7, "object": 0, "id": 100001}]})");
  RunFolder run;
  WriteFileBytes(run / "recipe.json", recipe);
  const RunResult made = run.Run(QZ_MKGAME_PATH, {.args = {"recipe.json", "game.win"}});
  ASSERT_EQ(made.exitCode, 0) << made.err << "\n" << recipe;
  const RunResult played = run.Run(QZ_RUNNER_PATH, {.args = {"-game", "game.win", "-headless", "-noaudio",
                                                             "-output", "o.txt"}});
  EXPECT_EQ(played.exitCode, 0) << played.out << played.err;
  const std::vector<std::string> expected = {"5", "7", "2", "true", "false", "false", "object", "undefined"};
  EXPECT_EQ(Lines(ReadFileText(run / "o.txt")), expected);
}

}  // namespace

}  // namespace QZ_UNITY_ID
