// The account section's own elements: signing in, the balance and billing, and the token.
import type { ElementSpec, ElementsOf } from '../shell/elements';

export const accountElementSpec = {
  accountOut: ['account-out', 'div'],
  accountEmail: ['account-email', 'input'],
  accountSend: ['account-send', 'button'],
  accountCode: ['account-code', 'input'],
  accountLogin: ['account-login', 'button'],
  accountIn: ['account-in', 'div'],
  accountInfo: ['account-info', 'span'],
  accountBalance: ['account-balance', 'span'],
  accountRefresh: ['account-refresh', 'button'],
  accountGrants: ['account-grants', 'ul'],
  accountBilling: ['account-billing', 'div'],
  accountPlan: ['account-plan', 'p'],
  accountPlanNote: ['account-plan-note', 'p'],
  accountSubscribe: ['account-subscribe', 'button'],
  accountPortal: ['account-portal', 'button'],
  accountBuyTitle: ['account-buy-title', 'h4'],
  accountBuyNote: ['account-buy-note', 'p'],
  accountPack: ['account-pack', 'select'],
  accountBuy: ['account-buy', 'button'],
  accountLogout: ['account-logout', 'button'],
  accountMessage: ['account-message', 'p'],
  token: ['token', 'input'],
  tokenState: ['token-state', 'p'],
  tokenSave: ['token-save', 'button'],
  tokenClear: ['token-clear', 'button'],
} as const satisfies ElementSpec;

export type AccountElements = ElementsOf<typeof accountElementSpec>;
