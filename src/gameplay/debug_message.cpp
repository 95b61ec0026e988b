/*
 * Prints one value as a line: strings go out directly, other kinds through a temporary TextBuffer
 * that is freed afterwards. A null pointer prints nothing.
 */
#include "gameplay/debug_message.h"

#include "core/args.h"
#include "core/value.h"
#include "core/console.h"

void Debug_ShowMessage(const RValue* value) {
  if (!value) return;
  if (value->Kind() == VALUE_STRING) {
    // A string value without text still prints an empty line.
    OutputConsole->OutputLine(value->str && value->str->text ? value->str->text : "");
    return;
  }
  TextBuffer text;
  TextBuffer_Init(&text, 256);
  RValue_AppendText(&text, value);
  OutputConsole->OutputLine(text.base);
  TextBuffer_Free(&text);
}
