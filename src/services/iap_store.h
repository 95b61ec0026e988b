// Store purchases: the product and purchase records and their tables, the
// requests a game makes, and the events the store back end answers with,
// handed to the game as the other event 66 with the event's map in iap_data.
// The store back end of this platform has no store: activating it answers
// at once that the store is unavailable, and its other operations do nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RValue;

using IAPText = std::optional<std::string>;

struct IAPProduct {
  IAPText id, title, description, price, type;
  bool verified = false;
};

struct IAPPurchase {
  IAPText order, product, receipt, token, payload;
  int32_t response = 0;
  int32_t time = 0;
  int32_t status = -2;  // -2 requested, not yet reported; 0 purchased
};

// Store states.
enum : int32_t {
  kIAPNotActivated = -2,
  kIAPUnavailable = -1,
  kIAPLoading = 0,
  kIAPAvailable = 1,
  kIAPBusy = 2,
  kIAPRestoring = 3,
};

void IAPProduct_FromMap(IAPProduct& product, int32_t map);
void IAPProduct_FromJson(IAPProduct& product, const char* json);
void IAPProduct_ToMap(const IAPProduct& product, int32_t map);
// The purchase's "purchaseIndex", -1 without one.
int32_t IAPPurchase_FromJson(IAPPurchase& purchase, const char* json);
void IAPPurchase_ToMap(const IAPPurchase& purchase, int32_t map);

int32_t IAP_FindProduct(const RValue* value);
int32_t IAP_FindPurchase(const RValue* value);
int32_t IAP_FindPurchasedProduct(const char* productId);
int32_t IAP_NewPurchase();
void IAP_InvalidatePurchases(const char* productId, const char* token);
void IAP_AddProductsFromList(int32_t list);
void IAP_AddProductsFromJson(const char* json);

std::vector<IAPProduct>& IAP_Products();
// Empty slots are invalidated purchases.
std::vector<std::optional<IAPPurchase>>& IAP_Purchases();

struct IAPRequest {
  int type = 0;  // 0 activate, 1 acquire, 2 consume, 3 product details, 4 restore
  IAPText product, payload;
  int32_t purchaseIndex = 0;
};

int32_t IAP_State();
void IAP_SubmitRequest(const IAPRequest& request, bool activation);
void IAP_ExecuteRequest(const IAPRequest& request);

// What a store back end posts (from any thread): the event's type, with the
// status of a status event or the JSON text of the others.
struct IAPEvent {
  int type = 0;
  double status = 0.0;
  IAPText json;
};
void IAP_PostEvent(const IAPEvent& event);
void IAP_PostStoreStatus(int status);
// Handles a posted event's map; its entries become what the game sees.
void IAP_HandleEvent(int32_t map);

// Back to a store never activated, with no products or purchases.
void IAP_Reset();
