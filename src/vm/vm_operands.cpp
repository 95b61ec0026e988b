/*
 * Carries a two-operand instruction from typed stack items to its result. Op_ReadPair checks the
 * stack depth and resolves both operands through Op_Read; the operator then ends with Op_Finish,
 * which releases them and lays down a result, or with Op_Drop when it failed. The right operand
 * lies at sp and the left one above it, and popping moves sp up towards ctx->frame.
 */
#include "vm/vm_operands.h"

namespace {

bool Refuse(VMExec* ctx, const char* text) {
  VM_Fail(ctx, "%s", text);
  return false;
}

}  // namespace

bool Op_Read(int type, uint8_t* p, const OpSideTexts& t, VMExec* ctx, OpValue* out) {
  switch (type) {
    case kTypeReal:
      out->cls = kOpReal;
      out->r = Stack_Real(p);
      return true;
    case kTypeFloat:
      out->cls = kOpFloat;
      out->f = Stack_Float(p);
      return true;
    case kTypeInt32:
      out->cls = kOpInt32;
      out->i = Stack_I32(p);
      return true;
    case kTypeInt64:
      out->cls = kOpInt64;
      out->l = Stack_I64(p);
      return true;
    case kTypeBool:
      // A bool item keeps its own class, which Op_IsNumber rejects, whereas a variable holding a
      // bool reads as a real below.
      out->cls = kOpBool;
      out->i = Stack_I32(p);
      return true;
    case kTypeString:
      if (t.stringItem) return Refuse(ctx, t.stringItem);
      out->cls = kOpString;
      out->s = Stack_String(p);
      return true;
    case kTypeVariable: {
      const RValue* v = Stack_Value(p);
      // The mask strips marks from the kind, so a marked real that Op_FastNumber turns down is
      // still read here.
      out->kind = v->kind & kValueKindMask;
      switch (out->kind) {
        case VALUE_REAL:
        case VALUE_BOOL:
          out->cls = kOpReal;
          out->r = v->real;
          return true;
        case VALUE_INT32:
          out->cls = kOpInt32;
          out->i = v->v32;
          return true;
        case VALUE_INT64:
          out->cls = kOpInt64;
          out->l = v->v64;
          return true;
        case VALUE_STRING:
          // stringItem decides for variables too; stringVariable only supplies the text.
          if (t.stringItem) return Refuse(ctx, t.stringVariable);
          out->cls = kOpString;
          // No reference is taken, so the string must be used before the operands are released.
          out->s = v->str;
          return true;
        case VALUE_PTR:
          return Refuse(ctx, t.pointer);
        case VALUE_UNDEFINED:
          return Refuse(ctx, t.undefined);
        case VALUE_ARRAY:
          return Refuse(ctx, t.array);
        default:
          return Refuse(ctx, t.malformed);
      }
    }
    default:
      // Succeeds without an error, so the caller has to reject kOpOther itself.
      out->cls = kOpOther;
      return true;
  }
}

bool Op_ReadPair(uint32_t word, uint8_t* sp, const OpTexts& texts, VMExec* ctx, OpValue* left, OpValue* right) {
  const int rt = VM_Type1(word);
  const int lt = VM_Type2(word);
  const size_t rsize = static_cast<size_t>(VM_ItemSize(rt));
  const size_t lsize = static_cast<size_t>(VM_ItemSize(lt));
  if (!VM_StackHolds(ctx, sp, rsize + lsize, texts.name)) return false;
  if (!Op_Read(rt, sp, texts.right, ctx, right)) return false;
  return Op_Read(lt, sp + rsize, texts.left, ctx, left);
}

uint8_t* Op_Finish(uint32_t word, uint8_t* sp, VMExec* ctx, uint8_t cls, double r, int32_t i, int64_t l,
                   RefString* s, bool b) {
  const int rt = VM_Type1(word);
  const int lt = VM_Type2(word);
  const size_t rsize = static_cast<size_t>(VM_ItemSize(rt));
  uint8_t* leftAt = sp + rsize;
  const bool asVariable = rt == kTypeVariable || lt == kTypeVariable;
  uint32_t variableKind = 0;
  // The kind is taken before the release and before the result overwrites the slot; the left
  // variable's wins when both are variables.
  if (lt == kTypeVariable) {
    variableKind = Stack_Value(leftAt)->Kind();
  } else if (rt == kTypeVariable) {
    variableKind = Stack_Value(sp)->Kind();
  }
  Stack_ReleaseItem(rt, sp);
  Stack_ReleaseItem(lt, leftAt);
  // The result ends where the operands ended. With a real item (8 bytes) over a variable (16), top
  // is sp + 24 and the result goes to sp + 8.
  uint8_t* top = leftAt + VM_ItemSize(lt);
  if (asVariable) {
    top -= 16;
    RValue* v = Stack_Value(top);
    // Clears all eight bytes, since an int32 result writes only v32.
    v->v64 = 0;
    v->flags = 0;
    switch (cls) {
      case kOpReal:
        v->real = r;
        // A real result keeps the bool kind of a bool variable; any other kind becomes real.
        v->kind = variableKind == VALUE_REAL || variableKind == VALUE_BOOL ? variableKind : VALUE_REAL;
        break;
      case kOpInt32:
        v->v32 = i;
        v->kind = VALUE_INT32;
        break;
      case kOpInt64:
        v->v64 = l;
        v->kind = VALUE_INT64;
        break;
      case kOpString:
        // The slot takes over the caller's reference, so s must not be a borrowed operand string.
        v->str = s;
        v->kind = VALUE_STRING;
        break;
      default:
        v->real = b ? 1.0 : 0.0;
        v->kind = VALUE_BOOL;
        break;
    }
  } else {
    top -= 8;
    switch (cls) {
      case kOpReal: Stack_PutReal(top, r); break;
      case kOpInt32: Stack_PutI32(top, i); break;
      case kOpInt64: Stack_PutI64(top, l); break;
      case kOpString: Stack_PutString(top, s); break;
      default: Stack_PutI32(top, b ? 1 : 0); break;
    }
  }
  (void)ctx;
  return top;
}

uint8_t* Op_Drop(uint32_t word, uint8_t* sp, VMExec* ctx) {
  const int rt = VM_Type1(word), lt = VM_Type2(word);
  const size_t rsize = static_cast<size_t>(VM_ItemSize(rt));
  const size_t lsize = static_cast<size_t>(VM_ItemSize(lt));
  // When the stack is too short for both operands, as when Op_ReadPair fails its depth check,
  // nothing is released and sp stays.
  if (sp + rsize + lsize > ctx->frame) return sp;
  Stack_ReleaseItem(rt, sp);
  Stack_ReleaseItem(lt, sp + rsize);
  return sp + rsize + lsize;
}
