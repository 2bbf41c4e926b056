// Orders between the aliens of an arena and the group tests built on the
// same rule of rank: who may command whom.
#pragma once
#include <cstdint>

struct Alien;
struct ScriptCall;
struct ScriptCommand;

// Order kinds.
constexpr int ORDER_FORMATION = 1;   // fall in behind the giver (move_mode 1)
constexpr int ORDER_RUN = 7;         // run the script from a position
constexpr int ORDER_GO_TO = 43;      // go to a point (move_mode 43)
constexpr int ORDER_GOSUB = 252;     // enter a subroutine at a position

// Receiver selection modes.
constexpr int ORDER_ANY_TYPE = 3;
constexpr int ORDER_FIRST = 4;
constexpr int ORDER_BY_ID = 5;
constexpr int ORDER_IN_SIGHT = 6;
constexpr int ORDER_FOLLOWERS = 7;
constexpr int ORDER_FOLLOWERS_ANY_NAME = 8;
constexpr int ORDER_PARENT = 9;
constexpr int ORDER_BEYOND_Y = 10;

// The alien is in use in the giver's arena and takes orders from it: its
// leader is none, the giver or of a lower rank than the giver, and its
// obey_limit reaches the giver's rank. The giver itself passes only when
// it may order itself.
bool alien_obeys(const Alien* alien, const Alien* giver, bool giver_included);

// Delivers an order to the aliens that the selection mode picks. order is a
// script position for kinds 7 and 252, a point (three floats) for 43, and
// unused for 1; value is the mode's 4-byte operand (an integer id for 5, a
// float for 6 and 10); name the type name the modes compare (null: "").
void order_aliens(Alien* giver, int kind, const void* order, int mode, const char* name, uint32_t value);
// Carries out one order on one receiver; *counter is the formation counter
// of the delivery.
void give_order(Alien* giver, int kind, const void* order, int* counter, Alien* receiver);

// The group tests.
int op_if_group_count(ScriptCall& call, ScriptCommand& c);
int op_if_type_count(ScriptCall& call, ScriptCommand& c);
int op_if_no_leader(ScriptCall& call, ScriptCommand& c);
void taken_if_no_leader(ScriptCall& call, ScriptCommand& c);
int op_release_followers(ScriptCall& call, ScriptCommand& c);
