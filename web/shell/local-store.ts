// The web view's local storage; a storage that cannot be used acts as an empty one.

export interface LocalStore {
  get(key: string): string | null;
  set(key: string, value: string): void;
}

export function createLocalStore(win: Window): LocalStore {
  return {
    get(key) {
      try {
        return win.localStorage.getItem(key);
      } catch {
        return null;
      }
    },
    set(key, value) {
      try {
        win.localStorage.setItem(key, value);
      } catch {
        // a full or refused storage keeps the preference in force as it was
      }
    },
  };
}
