/*
 * Holds the product and purchase tables of the in-app store and the state that decides whether a
 * request runs, waits or is dropped. IAP_SubmitRequest checks the state and passes requests to
 * Execute, which marks the store as occupied and calls the back end. The back end answers only
 * through a locked event queue. IAP_ProcessEvents empties that queue: for each event it builds a
 * map, lets IAP_HandleEvent update the tables and the state, then shows the map to the scripts.
 * Handling an event may also start one deferred request.
 */
#include "services/iap_store.h"

#include <json-c/json.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "core/args.h"
#include "core/memory_manager.h"
#include "core/value.h"
#include "core/console.h"
#include "ds/ds_api.h"
#include "ds/ds_list.h"
#include "ds/ds_map.h"
#include "ds/ds_tables.h"
#include "io/json.h"
#include "platform/platform_os.h"
#include "vm/builtin_variables.h"
#include "world/event.h"
#include "world/event_walk.h"

namespace {

struct Store {
  int32_t state = kIAPNotActivated;
  std::vector<IAPProduct> products;
  // An emptied slot stays in place, so the indexes that scripts hold for other purchases do not
  // shift.
  std::vector<std::optional<IAPPurchase>> purchases;
  // Requests that came while the store was loading or busy, oldest first.
  std::deque<IAPRequest> deferred;
  std::mutex eventLock;  // the only part a store back end touches
  std::deque<IAPEvent> events;
};

Store& TheStore() {
  static Store s;
  return s;
}

// A map's value for a key text, or null.
const RValue* MapValue(int32_t map, const char* key) {
  CDS_Map* m = DsMap_Lookup(map);
  if (!m) return nullptr;
  RValue k;
  RValue_MarkEmpty(&k);
  RValue_SetString(&k, key);
  const MapPair* pair = m->Find(&k);
  RValue_Free(&k);
  // Points into the map itself, so it is good only while that entry stays; callers read it before
  // they change or destroy the map.
  return pair ? &pair->value : nullptr;
}

void MapDelete(int32_t map, const char* key) {
  CDS_Map* m = DsMap_Lookup(map);
  if (!m) return;
  RValue k;
  RValue_MarkEmpty(&k);
  RValue_SetString(&k, key);
  m->Delete(&k);
  RValue_Free(&k);
}

// The value's text when it is a string with one.
bool StringOf(const RValue* v, std::string* out) {
  // On false the output keeps its old content, so callers can chain tries or rely on their own
  // default.
  if (!v || v->Kind() != VALUE_STRING) return false;
  const char* text = RValue_GetString(v);
  if (!text) return false;
  *out = text;
  return true;
}

const char* TextOr(const IAPText& t, const char* fallback) { return t ? t->c_str() : fallback; }

// The top-level object of a JSON text, or null (the caller puts it).
json_object* ParseObject(const char* json) {
  if (!json) return nullptr;
  json_object* root = json_tokener_parse(json);
  // An array or a bare value is valid JSON but has no keys to walk, so it is released and treated
  // like a text that does not parse.
  if (root && !json_object_is_type(root, json_type_object)) {
    json_object_put(root);
    return nullptr;
  }
  return root;
}

// A missing text is written as an empty one, so the key is always there for the script.
void AddText(int32_t map, const char* key, const IAPText& text) {
  DsApi_MapAddString(map, key, text ? text->c_str() : "");
}

// Declared early because CommonEnding starts the next request, while the definition needs the back
// end functions below it.
void Execute(const IAPRequest& request);

// The common ending of a handled event: the store is idle again and one
// deferred request runs.
void CommonEnding() {
  Store& s = TheStore();
  s.state = kIAPAvailable;
  if (!s.deferred.empty()) {
    // Copied, since pop_front destroys the original. Only one request is started: Execute marks
    // the store as occupied again, and the next one waits for the event that ends this one.
    const IAPRequest next = s.deferred.front();
    s.deferred.pop_front();
    OutputConsole->Output("BILLING: Executing deferred request=%d\n", next.type);
    Execute(next);
  }
}

// The store back end of this platform: no store.
void IAPStore_Activate() { IAP_PostStoreStatus(-1); }
void IAPStore_Purchase(const char*, const char*, int32_t) {}
void IAPStore_Consume(const char*) {}
void IAPStore_QueryProduct(const char*) {}
void IAPStore_Restore() {}

// Sets the state before it calls the back end and does not look at the old one; IAP_SubmitRequest
// makes that choice. The state stays until an event is handled, because no answer is returned
// here.
void Execute(const IAPRequest& request) {
  Store& s = TheStore();
  switch (request.type) {
    case 0:
      s.state = kIAPLoading;
      IAPStore_Activate();
      break;
    case 1:
      s.state = kIAPBusy;
      // Product and payload texts that are missing reach the back end as null, not as empty texts.
      IAPStore_Purchase(TextOr(request.product, nullptr), TextOr(request.payload, nullptr), request.purchaseIndex);
      break;
    case 2:
      s.state = kIAPBusy;
      IAPStore_Consume(TextOr(request.product, nullptr));
      break;
    case 3:
      s.state = kIAPBusy;
      IAPStore_QueryProduct(TextOr(request.product, nullptr));
      break;
    case 4:
      s.state = kIAPRestoring;
      IAPStore_Restore();
      break;
    default:
      s.state = kIAPAvailable;
      break;
  }
}

// Updates or adds the product that the store describes, then rewrites the event's map for the
// scripts: the raw "json" goes, "product" and "index" come in. Data without a product id changes
// no table and reports product 0 and index -1.
void OnProductData(int32_t map) {
  Store& s = TheStore();
  std::string json;
  StringOf(MapValue(map, "json"), &json);
  IAPProduct fresh;
  IAPProduct_FromJson(fresh, json.c_str());
  int32_t index = -1;
  if (fresh.id) {
    for (size_t i = 0; i < s.products.size(); ++i) {
      if (s.products[i].id && *s.products[i].id == *fresh.id) {
        index = static_cast<int32_t>(i);
        break;
      }
    }
    if (index < 0) {
      s.products.emplace_back();
      index = static_cast<int32_t>(s.products.size() - 1);
    }
    // Taken only after a possible emplace_back, which may move the whole vector and would leave an
    // earlier reference dangling.
    IAPProduct& p = s.products[static_cast<size_t>(index)];
    p.id = fresh.id;
    // The store's description replaces the old one completely: a field missing from the JSON
    // becomes unset even if the game had supplied it.
    p.title = fresh.title;
    p.description = fresh.description;
    p.price = fresh.price;
    p.type = fresh.type;
    // From now on iap_product_details no longer asks the store about this product.
    p.verified = true;
    DsApi_MapPutString(map, "product", fresh.id->c_str());
  } else {
    DsApi_MapPutNumber(map, "product", 0.0);
  }
  DsApi_MapPutNumber(map, "index", index);
  MapDelete(map, "json");
}

// Two missing texts do not count as equal.
bool SameTextNoCase(const IAPText& a, const IAPText& b) {
  return a && b && strcasecmp(a->c_str(), b->c_str()) == 0;
}

void OnPurchase(int32_t map) {
  Store& s = TheStore();
  std::string json;
  StringOf(MapValue(map, "json"), &json);
  IAPPurchase fresh;
  const int32_t p = IAPPurchase_FromJson(fresh, json.c_str());
  // Without a product id nothing is stored, and the index from the JSON, or -1, is reported as it
  // came.
  int32_t slot = p;
  if (fresh.product) {
    // The index is believed only if it is in range and its slot holds the same product. With two
    // slots, an index of 2 fails here, and the search goes on by order, then by a purchased record
    // of the product, then to a new slot.
    const bool named = p >= 0 && p < static_cast<int32_t>(s.purchases.size()) && s.purchases[p] &&
                       SameTextNoCase(s.purchases[p]->product, fresh.product);
    if (!named) {
      slot = -1;
      if (fresh.order) {
        RValue order;
        RValue_MarkEmpty(&order);
        RValue_SetString(&order, fresh.order->c_str());
        const int32_t found = IAP_FindPurchase(&order);
        RValue_Free(&order);
        if (found >= 0 && found < static_cast<int32_t>(s.purchases.size()) && s.purchases[found]) slot = found;
      }
      if (slot < 0) slot = IAP_FindPurchasedProduct(fresh.product->c_str());
      if (slot < 0) slot = IAP_NewPurchase();
    }
    // The whole record is replaced, so fields that the JSON does not give take their default
    // values and not those of the earlier record.
    s.purchases[static_cast<size_t>(slot)] = fresh;
  }
  DsApi_MapPutNumber(map, "index", slot);
  DsApi_MapPutNumber(map, "response", fresh.response);
  MapDelete(map, "json");
}

void OnConsume(int32_t map) {
  std::string json;
  StringOf(MapValue(map, "json"), &json);
  IAPText product, token;
  bool consumed = false;
  if (json_object* root = ParseObject(json.c_str())) {
    json_object_object_foreach(root, key, value) {
      // The text form of a JSON true is "true", so a boolean and a string are both accepted below.
      // A JSON null gives a null pointer, which the tests on text skip.
      const char* text = json_object_get_string(value);
      if (std::strcmp(key, "productId") == 0 && text) product = text;
      if (std::strcmp(key, "token") == 0 && text) token = text;
      if (std::strcmp(key, "consumed") == 0 && text) consumed = std::strcmp(text, "true") == 0;
    }
    json_object_put(root);
  }
  // Acted on only after the whole object has been read, since its keys may come in any order.
  // Without the confirmation the purchase stays.
  if (product && consumed) {
    OutputConsole->Output("BILLING(R): Product %s has been consumed\n", product->c_str());
    IAP_InvalidatePurchases(product->c_str(), token ? token->c_str() : "");
  }
  if (product) {
    DsApi_MapPutString(map, "product", product->c_str());
  } else {
    DsApi_MapPutNumber(map, "product", 0.0);
  }
  DsApi_MapPutNumber(map, "consumed", consumed ? 1.0 : 0.0);
  MapDelete(map, "json");
}

}  // namespace

// --- records ---

void IAPProduct_FromMap(IAPProduct& product, int32_t map) {
  // Only the fields that the map holds as texts are changed, so a caller may fill in an id
  // beforehand and keep it when the map has none. A map that does not exist changes nothing.
  std::string text;
  if (StringOf(MapValue(map, "id"), &text)) product.id = text;
  if (StringOf(MapValue(map, "title"), &text)) product.title = text;
  if (StringOf(MapValue(map, "description"), &text)) product.description = text;
  const RValue* price = MapValue(map, "price");
  if (StringOf(price, &text)) {
    product.price = text;
  } else if (price && price->Kind() == VALUE_REAL) {
    // Even the largest double needs 309 digits, a point, two decimals and a sign, which fits well.
    // A price of 1.5 becomes "1.50".
    char formatted[512];
    std::snprintf(formatted, sizeof formatted, "%.2f", price->real);
    product.price = formatted;
  }
  // "itemType" is looked at only when "type" has no text.
  if (StringOf(MapValue(map, "type"), &text) || StringOf(MapValue(map, "itemType"), &text)) product.type = text;
}

void IAPProduct_FromJson(IAPProduct& product, const char* json) {
  json_object* root = ParseObject(json);
  if (!root) return;
  json_object_object_foreach(root, key, value) {
    // Numbers are passed over too, so a price must be a string here, while IAPProduct_FromMap also
    // formats a real.
    if (!json_object_is_type(value, json_type_string)) continue;
    const char* text = json_object_get_string(value);
    if (std::strcmp(key, "productId") == 0) product.id = text;
    if (std::strcmp(key, "title") == 0) product.title = text;
    if (std::strcmp(key, "price") == 0) product.price = text;
    if (std::strcmp(key, "description") == 0) product.description = text;
    if (std::strcmp(key, "type") == 0) product.type = text;
  }
  json_object_put(root);
}

void IAPProduct_ToMap(const IAPProduct& product, int32_t map) {
  // Entries left from an earlier use of the script's map would otherwise mix with this product's.
  DsApi_MapClear(map);
  AddText(map, "id", product.id);
  // Apart from the id, an unset text gets no key at all, so a script has to test for it.
  // IAPPurchase_ToMap differs: it writes all its keys each time.
  if (product.title) DsApi_MapAddString(map, "title", product.title->c_str());
  if (product.description) DsApi_MapAddString(map, "description", product.description->c_str());
  if (product.price) DsApi_MapAddString(map, "price", product.price->c_str());
  if (product.type) DsApi_MapAddString(map, "type", product.type->c_str());
  DsApi_MapAddDouble(map, "verified", product.verified ? 1.0 : 0.0);
}

// Fills in the fields present and returns the "purchaseIndex" of the JSON, or -1 when there is
// none or the text is not an object. The index is not checked here; OnPurchase does that.
int32_t IAPPurchase_FromJson(IAPPurchase& purchase, const char* json) {
  json_object* root = ParseObject(json);
  if (!root) return -1;
  int32_t index = -1;
  json_object_object_foreach(root, key, value) {
    const char* text = json_object_get_string(value);
    if (std::strcmp(key, "orderId") == 0 && text) purchase.order = text;
    if (std::strcmp(key, "productId") == 0 && text) purchase.product = text;
    // Zero is the value that IAP_FindPurchasedProduct counts as bought.
    if (std::strcmp(key, "purchaseState") == 0) purchase.status = json_object_get_int(value);
    if (std::strcmp(key, "purchaseTime") == 0) {
      purchase.time = static_cast<int32_t>(std::lround(json_object_get_double(value)));
    }
    if (std::strcmp(key, "purchaseToken") == 0 && text) purchase.token = text;
    if (std::strcmp(key, "response") == 0) purchase.response = json_object_get_int(value);
    if (std::strcmp(key, "developerPayload") == 0 && text) purchase.payload = text;
    if (std::strcmp(key, "receipt") == 0 && text) purchase.receipt = text;
    if (std::strcmp(key, "purchaseIndex") == 0) index = json_object_get_int(value);
  }
  json_object_put(root);
  return index;
}

void IAPPurchase_ToMap(const IAPPurchase& purchase, int32_t map) {
  DsApi_MapClear(map);
  AddText(map, "product", purchase.product);
  AddText(map, "order", purchase.order);
  AddText(map, "receipt", purchase.receipt);
  AddText(map, "payload", purchase.payload);
  AddText(map, "token", purchase.token);
  DsApi_MapAddDouble(map, "status", purchase.status);
  DsApi_MapAddDouble(map, "time", purchase.time);
  DsApi_MapAddDouble(map, "response", purchase.response);
}

// --- tables ---

std::vector<IAPProduct>& IAP_Products() { return TheStore().products; }
// Slots may be empty, so a caller tests both the index and the slot before it reads one.
std::vector<std::optional<IAPPurchase>>& IAP_Purchases() { return TheStore().purchases; }

int32_t IAP_FindProduct(const RValue* value) {
  const auto& products = TheStore().products;
  if (value->Kind() == VALUE_REAL) {
    // Written as a negated comparison so that NaN fails as well. The range is tested before the
    // cast: with three products 2.7 gives index 2, while 3.0 gives -1.
    if (!(value->real >= 0.0) || value->real >= static_cast<double>(products.size())) return -1;
    return static_cast<int32_t>(value->real);
  }
  std::string text;
  if (!StringOf(value, &text)) return -1;
  for (size_t i = 0; i < products.size(); ++i) {
    // The match is exact, upper and lower case included; of two products with the same id the
    // first one wins.
    if (products[i].id && *products[i].id == text) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t IAP_FindPurchase(const RValue* value) {
  const auto& purchases = TheStore().purchases;
  if (value->Kind() == VALUE_REAL || value->Kind() == VALUE_INT32 || value->Kind() == VALUE_INT64) {
    // A number is returned as given, without a look at the table, so callers must check the range
    // and whether the slot is filled.
    return Arg_GetInt32(value, 0);
  }
  std::string text;
  if (!StringOf(value, &text)) return -1;
  for (size_t i = 0; i < purchases.size(); ++i) {
    if (purchases[i] && purchases[i]->order && *purchases[i]->order == text) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t IAP_FindPurchasedProduct(const char* productId) {
  const auto& purchases = TheStore().purchases;
  for (size_t i = 0; i < purchases.size(); ++i) {
    const auto& p = purchases[i];
    // Only status 0 counts as purchased; a record with any other status is passed over, as are
    // empty slots.
    if (p && p->product && productId && *p->product == productId && p->status == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

// Takes the first empty slot before it grows the table: if slot 1 of three was emptied, the next
// call returns 1, and the one after it 3. An index that a script kept from a consumed purchase can
// thus later name another one.
int32_t IAP_NewPurchase() {
  auto& purchases = TheStore().purchases;
  for (size_t i = 0; i < purchases.size(); ++i) {
    if (!purchases[i]) {
      purchases[i] = IAPPurchase{};
      return static_cast<int32_t>(i);
    }
  }
  purchases.emplace_back(IAPPurchase{});
  return static_cast<int32_t>(purchases.size() - 1);
}

void IAP_InvalidatePurchases(const char* productId, const char* token) {
  auto& purchases = TheStore().purchases;
  for (size_t i = 0; i < purchases.size(); ++i) {
    auto& p = purchases[i];
    // Both the product and the token must match, so a consumption leaves other purchases of the
    // same product alone. A record that has no token is never matched.
    if (p && p->product && p->token && *p->product == productId && *p->token == token) {
      // Empties the slot without erasing it, which keeps the later indexes as they are.
      p.reset();
      OutputConsole->Output("BILLING(R): Invalidating purchase %d\n", static_cast<int>(i));
    }
  }
}

void IAP_AddProductsFromList(int32_t list) {
  CDS_List* l = DsList_Lookup(list);
  if (!l) return;
  for (int32_t i = 0; i < l->Size(); ++i) {
    const RValue* entry = l->Get(i);
    if (!entry) continue;
    const double id = Value_ToReal(entry);
    // The negated test skips NaN together with negative numbers.
    if (!(id >= 0.0)) continue;
    IAPProduct product;
    // Each entry of the list is the number of a map. One that names no map still adds a product,
    // but without an id, so it can be found by index and not by name.
    IAPProduct_FromMap(product, static_cast<int32_t>(id));
    TheStore().products.push_back(std::move(product));
  }
}

void IAP_AddProductsFromJson(const char* json) {
  // A nested JSON object arrives as the number of another map. For {"gem": {"title": "Gem"}} the
  // key gives the id "gem" and the nested map gives the title.
  const int32_t map = Json_DecodeText(json ? json : "");
  CDS_Map* m = DsMap_Lookup(map);
  if (!m) return;
  for (const MapPair* pair = m->FindFirst(); pair; pair = m->FindNext(&pair->key)) {
    IAPProduct product;
    char* key = Value_ToString(&pair->key);
    // The key is only the starting id: an "id" text in the nested map replaces it.
    product.id = key ? key : "";
    MemoryManager_Free(key);
    const RValue* value = &pair->value;
    const uint32_t kind = value->Kind();
    if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64) {
      const double nested = Value_ToReal(value);
      // The limits are those of a 32-bit signed integer, tested before the cast, which would be
      // undefined outside them.
      if (nested >= 0.0 && nested <= 2147483647.0) IAPProduct_FromMap(product, static_cast<int32_t>(nested));
    }
    TheStore().products.push_back(std::move(product));
  }
  DsApi_MapClear(map);
  DsMap_Destroy(map);
}

// --- requests and events ---

int32_t IAP_State() { return TheStore().state; }

// The state decides what happens. Before activation, or after a failed one, only an activation
// passes; while the store is loading or busy the request is queued for CommonEnding; once it is
// available everything but an activation runs.
void IAP_SubmitRequest(const IAPRequest& request, bool activation) {
  Store& s = TheStore();
  switch (s.state) {
    case kIAPNotActivated:
    case kIAPUnavailable:
      if (activation) {
        Execute(request);
      } else {
        OutputConsole->Output("BILLING: Request ignored; Store is not available\n");
      }
      break;
    case kIAPLoading:
    case kIAPBusy:
      OutputConsole->Output("BILLING: Request deferred, store isn't available right now\n");
      s.deferred.push_back(request);
      break;
    case kIAPAvailable:
      if (activation) {
        OutputConsole->Output("BILLING: Activate request ignored; Store has already loaded\n");
      } else {
        Execute(request);
      }
      break;
    default:
      break;  // restoring: dropped
  }
}

// Goes round the state check of IAP_SubmitRequest, so nothing is deferred or refused.
void IAP_ExecuteRequest(const IAPRequest& request) { Execute(request); }

// The way in for a back end, also from another thread. It only appends under the lock; tables and
// state change later, in IAP_ProcessEvents.
void IAP_PostEvent(const IAPEvent& event) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> guard(s.eventLock);
  s.events.push_back(event);
}

// Zero tells that the store is ready; IAP_HandleEvent takes any other status as unavailable.
void IAP_PostStoreStatus(int status) {
  IAPEvent e;
  e.type = 0;
  e.status = status;
  IAP_PostEvent(e);
}

void IAP_HandleEvent(int32_t map) {
  const RValue* type = MapValue(map, "type");
  if (!type) return;
  Store& s = TheStore();
  switch (static_cast<int>(Value_ToReal(type))) {
    case 0: {
      const RValue* status = MapValue(map, "status");
      // A missing status counts as a failure. This path skips CommonEnding, so deferred requests
      // are not started.
      if (!status || Value_ToReal(status) != 0.0) {
        s.state = kIAPUnavailable;
        return;
      }
      CommonEnding();
      return;
    }
    case 1:
      OnProductData(map);
      // Product data may arrive while the store still loads. It must not make the store available
      // early; the status event does that.
      if (s.state != kIAPLoading) CommonEnding();
      return;
    case 2:
      OnPurchase(map);
      // A restore may bring several purchases, so none of them ends it. The store leaves the
      // restoring state with the type 4 event.
      if (s.state != kIAPLoading && s.state != kIAPRestoring) CommonEnding();
      return;
    case 3:
      OnConsume(map);
      CommonEnding();
      return;
    case 4:
      CommonEnding();
      return;
    default:
      return;
  }
}

void IAP_ProcessEvents() {
  Store& s = TheStore();
  std::deque<IAPEvent> taken;
  {
    std::lock_guard<std::mutex> guard(s.eventLock);
    // Takes the whole batch and gives up the lock before any handling. A handler can start a
    // deferred request whose back end posts an event, which would lock the same mutex again.
    // Events posted meanwhile wait for the next call.
    taken.swap(s.events);
  }
  for (const IAPEvent& e : taken) {
    const int32_t map = DsApi_MapCreate();
    DsApi_MapAddDouble(map, "type", e.type);
    if (e.type == 0) DsApi_MapAddDouble(map, "status", e.status);
    if (e.json) DsApi_MapAddString(map, "json", e.json->c_str());
    // Runs before the scripts' event, so they find the tables up to date and the map already
    // rewritten.
    IAP_HandleEvent(map);
    g_heldVariables.iapData = map;
    Event_PerformWalk(EVENT_OTHER, 66);
    // The map lives only as long as the event: the variable is set back to -1 before the map is
    // destroyed, so a script must copy what it wants to keep.
    g_heldVariables.iapData = -1;
    DsMap_Destroy(map);
  }
}

void IAP_Reset() {
  Store& s = TheStore();
  s.state = kIAPNotActivated;
  s.products.clear();
  s.purchases.clear();
  s.deferred.clear();
  // Only the event queue is shared with a back end, so the lock is taken for this last step alone.
  std::lock_guard<std::mutex> guard(s.eventLock);
  s.events.clear();
}
