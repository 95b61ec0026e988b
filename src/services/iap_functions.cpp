// The iap_* script functions: a game activates the store with its products,
// then asks for purchases, consumptions, details and restores.
#include <cmath>
#include <string>

#include "core/args.h"
#include "core/function_table.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "core/console.h"
#include "ds/ds_api.h"
#include "ds/ds_list.h"
#include "ds/ds_tables.h"
#include "services/iap_store.h"
#include "services/ombu_registration.h"
#include "world/error_report.h"

namespace {

// A text is taken as JSON and a real as the number of a ds list. The products are added before the
// request goes out, so they are in the table when the store answers. Any other kind adds none but
// still activates; a call without arguments does nothing.
QZ_HANDLER(F_IAPActivate) {
  if (argc < 1) return;
  if (args[0].Kind() == VALUE_STRING) {
    IAP_AddProductsFromJson(RValue_GetString(&args[0]));
  } else if (args[0].Kind() == VALUE_REAL) {
    IAP_AddProductsFromList(Arg_GetInt32(args, 0));
  }
  IAP_SubmitRequest(IAPRequest{}, true);
}

QZ_HANDLER(F_IAPStatus) { RValue_SetReal(result, IAP_State()); }

// The product's name for a message: its text, or the index given.
std::string ProductName(const RValue* value) {
  char* text = Value_ToString(value);
  std::string name = text ? text : "";
  // The text made by Value_ToString belongs to this function, so it is copied before it is freed.
  MemoryManager_Free(text);
  return name;
}

// The result is the number of the purchase slot, or -1 for an unknown product. It does not say
// that the purchase went through: that comes later as an event.
QZ_HANDLER(F_IAPAcquire) {
  RValue_SetReal(result, -1.0);
  const HandlerArgs<2> a(argc, args);
  const int32_t index = IAP_FindProduct(&a[0]);
  if (index < 0) {
    OutputConsole->Output("BILLING(R): Error, product %s does not exist\n", ProductName(&a[0]).c_str());
    return;
  }
  const IAPProduct& product = IAP_Products()[static_cast<size_t>(index)];
  const int32_t purchase = IAP_NewPurchase();
  // The slot is reserved and named before the request goes out. Its index travels with the
  // request, and OnPurchase accepts an index that comes back only if the product stored here
  // matches.
  IAP_Purchases()[static_cast<size_t>(purchase)]->product = product.id;
  IAPRequest request;
  request.type = 1;
  request.product = product.id;
  if (const char* payload = Arg_GetString(a, 1)) request.payload = payload;
  request.purchaseIndex = purchase;
  IAP_SubmitRequest(request, false);
  RValue_SetReal(result, purchase);
}

// Only sends the request. The purchase is cleared later, when a consume event confirms it.
QZ_HANDLER(F_IAPConsume) {
  const HandlerArgs<1> a(argc, args);
  const int32_t index = IAP_FindProduct(&a[0]);
  if (index < 0) {
    OutputConsole->Output("BILLING(R): Error, product %d does not exist\n", -1);
    return;
  }
  IAPRequest request;
  request.type = 2;
  request.product = IAP_Products()[static_cast<size_t>(index)].id;
  IAP_SubmitRequest(request, false);
}

QZ_HANDLER(F_IAPIsPurchased) {
  RValue_SetReal(result, 0.0);
  if (argc < 1) return;
  // Products are asked for by their id text only; a number gives 0 here, although other iap_
  // functions take an index.
  const char* id = args[0].Kind() == VALUE_STRING ? RValue_GetString(&args[0]) : nullptr;
  if (id && IAP_FindPurchasedProduct(id) >= 0) RValue_SetReal(result, 1.0);
}

QZ_HANDLER(F_IAPEnumerateProducts) {
  const HandlerArgs<1> a(argc, args);
  const int32_t list = Arg_GetInt32(a, 0);
  if (!DsList_Lookup(list)) {
    Error_ShowAction("Data structure with index does not exist.", false);
    return;
  }
  for (const IAPProduct& p : IAP_Products()) {
    RValue id;
    RValue_MarkEmpty(&id);
    // A product without an id still adds an entry, so positions in an empty list match the product
    // indexes.
    RValue_SetString(&id, p.id ? p.id->c_str() : "");
    DsList_Lookup(list)->Add(&id);
    RValue_Free(&id);
  }
}

QZ_HANDLER(F_IAPRestoreAll) {
  IAPRequest request;
  request.type = 4;
  IAP_SubmitRequest(request, false);
}

QZ_HANDLER(F_IAPProductDetails) {
  RValue_SetReal(result, 0.0);
  const HandlerArgs<2> a(argc, args);
  const int32_t index = IAP_FindProduct(&a[0]);
  if (index < 0) return;
  // An unverified product is asked for at the store, but the map is filled at once with what is
  // known now. The store's answer comes as a later event, and the map's "verified" entry tells the
  // script which of the two it has.
  if (!IAP_Products()[static_cast<size_t>(index)].verified) {
    IAPRequest request;
    request.type = 3;
    request.product = IAP_Products()[static_cast<size_t>(index)].id;
    IAP_SubmitRequest(request, false);
  }
  IAPProduct_ToMap(IAP_Products()[static_cast<size_t>(index)], Arg_GetInt32(a, 1));
  RValue_SetReal(result, 1.0);
}

QZ_HANDLER(F_IAPPurchaseDetails) {
  RValue_SetReal(result, 0.0);
  const HandlerArgs<2> a(argc, args);
  const int32_t index = IAP_FindPurchase(&a[0]);
  const auto& purchases = IAP_Purchases();
  // IAP_FindPurchase passes a number through unchecked, so the range is tested here: index 5 with
  // two slots leaves the result at 0. A slot inside the range may also be empty after a
  // consumption.
  if (index < 0 || index >= static_cast<int32_t>(purchases.size()) || !purchases[static_cast<size_t>(index)]) return;
  IAPPurchase_ToMap(*purchases[static_cast<size_t>(index)], static_cast<int32_t>(std::lround(Arg_GetReal(a, 1))));
  RValue_SetReal(result, 1.0);
}

// The old names stay registered so that a script that calls them gets this message.
QZ_HANDLER(F_IAPDeprecated) { Error_Show("IAP routine has been deprecated", true); }

constexpr FunctionRegistration kIAPFunctions[] = {
    {"iap_activate", F_IAPActivate, 1},
    {"iap_status", F_IAPStatus, 0},
    {"iap_store_status", F_IAPStatus, 0},
    {"iap_acquire", F_IAPAcquire, 2},
    {"iap_consume", F_IAPConsume, 1},
    {"iap_is_purchased", F_IAPIsPurchased, 1},
    {"iap_enumerate_products", F_IAPEnumerateProducts, 1},
    {"iap_restore_all", F_IAPRestoreAll, 0},
    {"iap_product_details", F_IAPProductDetails, 2},
    {"iap_purchase_details", F_IAPPurchaseDetails, 2},
    {"iap_event_queue", F_IAPDeprecated, 0},
    {"iap_product_status", F_IAPDeprecated, 1},
    {"iap_is_downloaded", F_IAPDeprecated, 1},
    {"iap_product_files", F_IAPDeprecated, 2},
    {"iap_files_purchased", F_IAPDeprecated, 0},
};

}  // namespace

void IAP_Init() {
  // Products, purchases and requests of an earlier run go first, so the store starts as not
  // activated.
  IAP_Reset();
  Function_AddAll<kIAPFunctions>();
}
