// The AI sections' own elements: proofreading's stop and findings, the own key and the cost page.
import type { ElementSpec, ElementsOf } from '../shell/elements';

export const aiElementSpec = {
  proofreadStop: ['proofread-stop', 'button'],
  proofSection: ['proof', 'section'],
  proofCount: ['proof-count', 'span'],
  proofLearn: ['proof-learn', 'div'],
  proofLearnTo: ['proof-learn-to', 'select'],
  proofLearnGo: ['proof-learn-go', 'button'],
  proofLearnAll: ['proof-learn-all', 'button'],
  proofLearnNone: ['proof-learn-none', 'button'],
  proofList: ['proof-list', 'ul'],
  aiKey: ['ai-key', 'input'],
  aiKeyState: ['ai-key-state', 'p'],
  aiKeySave: ['ai-key-save', 'button'],
  aiKeyClear: ['ai-key-clear', 'button'],
  aiModel: ['ai-model', 'select'],
  costLimit: ['cost-limit', 'input'],
  costSave: ['cost-save', 'button'],
  costMonth: ['cost-month', 'p'],
  costPrevMonth: ['cost-prev-month', 'p'],
  costFilter: ['cost-filter', 'select'],
  costsCsv: ['costs-csv', 'button'],
  costsClear: ['costs-clear', 'button'],
  costTable: ['cost-table', 'table'],
  costEmpty: ['cost-empty', 'p'],
} as const satisfies ElementSpec;

export type AiElements = ElementsOf<typeof aiElementSpec>;
