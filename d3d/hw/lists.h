// The circular lists with a head that the hardware programs' texture records
// and blocks sit in: the head's next is the first, its prev the last.
#pragma once

template <class T>
inline void list_make_empty(T* head) {
    head->next = head->prev = head;
}
template <class T>
inline void list_unlink(T* n) {
    n->prev->next = n->next;
    n->next->prev = n->prev;
}
template <class T>
inline void list_link_after(T* n, T* after) {
    n->prev = after;
    n->next = after->next;
    after->next->prev = n;
    after->next = n;
}
// The records on a list (0 for a list not made yet).
template <class T>
inline int list_count(const T* head) {
    int n = 0;
    if (!head) return 0;
    for (const T* t = head->next; t != head; t = t->next) n++;
    return n;
}
